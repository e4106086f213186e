// Decimal counting by binary addition on biased digits.
#include "io/counted_copies.h"

#include <bit>
#include <cstring>

namespace {

constexpr int kWordBytes = 8;
constexpr std::uint64_t kOnes = 0x0101010101010101;
// A digit is kept as digit + kBias; digit + kBias - kToText is its character.
constexpr std::uint64_t kBias = 246;
constexpr std::uint64_t kToText = kBias - '0';

// Eight bytes of text read back to front: its last byte lowest.
std::uint64_t load_reversed(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return __builtin_bswap64(word);
}

void store_reversed(char* at, std::uint64_t word) {
  word = __builtin_bswap64(word);
  std::memcpy(at, &word, sizeof word);
}

// After an addition, a digit that carried out holds 0 .. 9 (its top bit
// clear) and gets its bias back; the others still hold digit + kBias.
std::uint64_t rebias(std::uint64_t word, std::uint64_t digit_ones) {
  return word + ((~word >> 7) & digit_ones) * kBias;
}

std::uint64_t to_text(std::uint64_t word, std::uint64_t digit_ones, std::uint64_t head) {
  return (word - digit_ones * kToText) | head;
}

int digit_count(std::uint64_t number) {
  int digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

// The lowest kDigits decimal digits of `number`, one per byte, the lowest
// digit in the lowest byte of `low`.
void spread_digits(std::uint64_t number, std::uint64_t& high, std::uint64_t& low) {
  high = 0;
  low = 0;
  for (int digit = 0; digit < CountedCopies::kDigits; ++digit, number /= 10) {
    std::uint64_t& word = digit < kWordBytes ? low : high;
    word |= (number % 10) << (8 * (digit % kWordBytes));
  }
}

}  // namespace

std::uint64_t CountedCopies::countable(std::int64_t number, std::uint64_t step, size_t number_end,
                                       size_t text_length) {
  if (std::endian::native != std::endian::little || number < 0 || step == 0 ||
      number_end < static_cast<size_t>(kDigits) || text_length > kMaxLength) {
    return 0;
  }
  const std::uint64_t first = static_cast<std::uint64_t>(number);
  const int digits = digit_count(first);
  if (digits > kDigits) return 0;
  std::uint64_t limit = 1;  // 10^digits, the first number with a digit more
  for (int digit = 0; digit < digits; ++digit) limit *= 10;
  return (limit - 1 - first) / step + 1;
}

CountedCopies::CountedCopies(std::string_view text, size_t number_end, std::int64_t number,
                             std::uint64_t step)
    : length_(text.size()), window_at_(number_end - kDigits) {
  std::memcpy(text_, text.data(), text.size());
  const std::uint64_t value = static_cast<std::uint64_t>(number);
  const int digits = digit_count(value);
  spread_digits(value, high_, low_);
  spread_digits(step, step_high_, step_low_);
  head_high_ = load_reversed(text_ + window_at_);
  head_low_ = load_reversed(text_ + window_at_ + kWordBytes);
  for (int digit = 0; digit < digits; ++digit) {
    const std::uint64_t byte = std::uint64_t{0xff} << (8 * (digit % kWordBytes));
    (digit < kWordBytes ? digit_ones_low_ : digit_ones_high_) |= byte & kOnes;
    (digit < kWordBytes ? head_low_ : head_high_) &= ~byte;
  }
  high_ += digit_ones_high_ * kBias;
  low_ += digit_ones_low_ * kBias;
}

char* CountedCopies::write(char* at) const {
  for (size_t piece = 0; piece < length_; piece += kPiece) {
    std::memcpy(at + piece, text_ + piece, kPiece);
  }
  store_reversed(at + window_at_, to_text(high_, digit_ones_high_, head_high_));
  store_reversed(at + window_at_ + kWordBytes, to_text(low_, digit_ones_low_, head_low_));
  return at + length_;
}

void CountedCopies::step() {
  const std::uint64_t low = low_ + step_low_;
  const std::uint64_t carry = low < low_ ? 1 : 0;
  low_ = rebias(low, digit_ones_low_);
  high_ = rebias(high_ + step_high_ + carry, digit_ones_high_);
}

void CountedCopies::replace_end(size_t at, std::string_view first, std::string_view second) {
  std::memcpy(text_ + at, first.data(), first.size());
  std::memcpy(text_ + at + first.size(), second.data(), second.size());
  length_ = at + first.size() + second.size();
}
