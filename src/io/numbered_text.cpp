// Decimal addition on the digits of a kept text.
#include "io/numbered_text.h"

#include <bit>
#include <charconv>
#include <cstring>

NumberedText::NumberedText(std::string_view head, std::int64_t number, std::string_view tail)
    : head_length_(static_cast<int>(head.size())), number_end_(kMaxDigits + head_length_) {
  text_.assign(static_cast<size_t>(number_end_), ' ');
  text_.append(tail);
  first_ = kMaxDigits;
  digits_first_ = number_end_;
  std::memcpy(text_.data() + first_, head.data(), head.size());
  write(number);
}

void NumberedText::change_number(std::int64_t number) {
  if (number_ >= 0 && number > number_) {
    add(static_cast<std::uint64_t>(number) - static_cast<std::uint64_t>(number_));
    number_ = number;
  } else {
    write(number);
  }
}

// Moves the head so that it ends where the digits will start.
void NumberedText::set_digits_first(int digits_first) {
  if (digits_first == digits_first_) return;
  const int first = digits_first - head_length_;
  std::memmove(text_.data() + first, text_.data() + first_, static_cast<size_t>(head_length_));
  first_ = first;
  digits_first_ = digits_first;
}

void NumberedText::write(std::int64_t number) {
  char digits[kMaxDigits];
  const int length =
      static_cast<int>(std::to_chars(digits, digits + kMaxDigits, number).ptr - digits);
  set_digits_first(number_end_ - length);
  std::memcpy(text_.data() + digits_first_, digits, static_cast<size_t>(length));
  number_ = number;
}

// Adds `difference` to the digits of a number at or above zero whose sum
// still fits in 64 bits (the caller has the sum as a number).
void NumberedText::add(std::uint64_t difference) {
  if (difference != step_) learn_step(difference);
  char* const text = text_.data();
  if (word_first_ >= digits_first_) {
    // The step's digits added to eight digits of the number at once, a
    // decimal digit per byte: a byte that reaches ten gives ten back and
    // one to the byte before it (the digit above), until none does. Two
    // rounds settle all but a carry that lands on a 9.
    constexpr std::uint64_t kZeros = 0x3030303030303030;  // '0' in every byte
    constexpr std::uint64_t kToTop = 0x7676767676767676;  // ten and more reach the top bit
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    std::uint64_t word;
    std::memcpy(&word, text + word_first_, sizeof word);
    word = word - kZeros + step_word_;
    std::uint64_t carried_out = 0;
    auto spread = [&word, &carried_out](std::uint64_t carries) {
      carried_out |= carries & 1;
      word = word - carries * 10 + (carries >> 8);
    };
    spread(((word + kToTop) >> 7) & kOnes);
    spread(((word + kToTop) >> 7) & kOnes);
    while (std::uint64_t carries = ((word + kToTop) >> 7) & kOnes) spread(carries);
    word += kZeros;
    std::memcpy(text + word_first_, &word, sizeof word);
    if (carried_out != 0) carry_into(word_first_ - 1);
    return;
  }
  // Zeros in front where the difference is longer than the number.
  const int step_front = number_end_ - step_length_;
  if (step_front < digits_first_) {
    const int old_first = digits_first_;
    set_digits_first(step_front);
    std::memset(text + step_front, '0', static_cast<size_t>(old_first - step_front));
  }
  int at = number_end_ - 1 - step_first_;
  int carry = 0;
  for (int i = step_first_; i < step_length_; ++i, --at) {
    const int digit = text[at] - '0' + step_digits_[i] + carry;
    carry = digit >= 10 ? 1 : 0;
    text[at] = static_cast<char>('0' + digit - 10 * carry);
  }
  if (carry != 0) carry_into(at);
}

void NumberedText::learn_step(std::uint64_t difference) {
  step_ = difference;
  step_length_ = 0;
  for (std::uint64_t rest = difference; rest != 0; rest /= 10) {
    step_digits_[step_length_++] = static_cast<char>(rest % 10);
  }
  step_first_ = 0;
  while (step_digits_[step_first_] == 0) ++step_first_;
  step_word_ = 0;
  word_first_ = -1;
  if (std::endian::native != std::endian::little || step_length_ - step_first_ > kWordDigits) {
    return;
  }
  for (int i = step_first_; i < step_length_; ++i) {
    // In memory order the word's lowest digit is its last byte.
    const int byte = kWordDigits - 1 - (i - step_first_);
    step_word_ |= static_cast<std::uint64_t>(step_digits_[i]) << (8 * byte);
  }
  word_first_ = number_end_ - step_first_ - kWordDigits;
}

// Adds one to the digit at `at` and on up through nines, giving the number a
// digit more in front where it runs past the first.
void NumberedText::carry_into(int at) {
  char* const text = text_.data();
  for (; at >= digits_first_; --at) {
    if (text[at] != '9') {
      ++text[at];
      return;
    }
    text[at] = '0';
  }
  set_digits_first(at);
  text[at] = '1';
}
