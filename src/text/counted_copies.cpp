// Decimal counting by binary addition on biased digits.
#include "text/counted_copies.h"

#include <bit>
#include <cstring>

namespace {

// A 1 in each of the eight bytes of a word.
constexpr std::uint64_t kOnes = 0x0101010101010101;

// 0 has one digit, 999 three, 1000 four.
int digit_count(std::uint64_t number) {
  int digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

}  // namespace

void CountedCopies::spread_digits(std::uint64_t number, std::uint64_t& high, std::uint64_t& low) {
  high = 0;
  low = 0;
  for (int digit = 0; digit < kDigits; ++digit, number /= 10) {
    // Digits 0..7 go to low and 8..15 to high, each in byte digit mod 8: for 1234, low's bytes
    // hold 4, 3, 2, 1 from the lowest up.
    std::uint64_t& word = digit < kWordBytes ? low : high;
    word |= (number % 10) << (8 * (digit % kWordBytes));
  }
}

std::uint64_t CountedCopies::countable(std::int64_t number, std::uint64_t step, size_t number_end,
                                       size_t text_length) {
  // The counter's byte order relies on little-endian loads, and a number_end below kDigits would
  // put the 16-byte window before the text.
  if (std::endian::native != std::endian::little || number < 0 || step == 0 ||
      number_end < static_cast<size_t>(kDigits) || text_length > kMaxLength) {
    return 0;
  }
  const std::uint64_t first = static_cast<std::uint64_t>(number);
  const int digits = digit_count(first);
  if (digits > kDigits) return 0;
  std::uint64_t limit = 1;  // 10^digits, the first number with a digit more
  for (int digit = 0; digit < digits; ++digit) limit *= 10;
  // For 995 with step 2: the limit is 1000, and (999 - 995) / 2 + 1 = 3 counts 995, 997 and 999.
  return (limit - 1 - first) / step + 1;
}

CountedCopies::CountedCopies(std::string_view text, size_t number_end, std::int64_t number,
                             std::uint64_t step)
    : length_(text.size()) {
  std::memcpy(text_, text.data(), text.size());
  Counter& counter = counter_;
  counter.window_at = number_end - kDigits;
  const std::uint64_t value = static_cast<std::uint64_t>(number);
  const int digits = digit_count(value);
  spread_digits(value, counter.high, counter.low);
  spread_digits(step, counter.step_high, counter.step_low);
  // The window's text bytes, read reversed; the digit bytes are cleared below, so the counter's
  // digits can be ORed back in when written.
  counter.head_high = load_reversed(text_ + counter.window_at);
  counter.head_low = load_reversed(text_ + counter.window_at + kWordBytes);
  for (int digit = 0; digit < digits; ++digit) {
    const std::uint64_t byte = std::uint64_t{0xff} << (8 * (digit % kWordBytes));
    (digit < kWordBytes ? counter.ones_low : counter.ones_high) |= byte & kOnes;
    (digit < kWordBytes ? counter.head_low : counter.head_high) &= ~byte;
  }
  // Each digit byte gets its bias: 7 becomes 253, so adding a step digit of 3 reaches 256 and
  // carries one out.
  counter.high += counter.ones_high * kBias;
  counter.low += counter.ones_low * kBias;
}
