// Decimal addition on the digits of a kept text.
#include "io/numbered_text.h"

#include <charconv>
#include <cstring>
#include <limits>

NumberedText::NumberedText(std::string_view head, std::int64_t number, std::string_view tail)
    : head_length_(static_cast<int>(head.size())), number_end_(kMaxDigits + head_length_) {
  text_.assign(static_cast<size_t>(number_end_), ' ');
  text_.append(tail);
  first_ = kMaxDigits;
  digits_first_ = number_end_;
  std::memcpy(text_.data() + first_, head.data(), head.size());
  write(number);
}

void NumberedText::set_number(std::int64_t number) {
  if (number_ >= 0 && number > number_) {
    add(static_cast<std::uint64_t>(number) - static_cast<std::uint64_t>(number_));
    number_ = number;
  } else if (number != number_) {
    write(number);
  }
}

bool NumberedText::advance_by_last_step() {
  if (number_ < 0 || step_ == 0 ||
      step_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - number_)) {
    return false;
  }
  add(step_);
  number_ += static_cast<std::int64_t>(step_);
  return true;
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
  if (difference != step_) {
    step_ = difference;
    step_length_ = 0;
    for (std::uint64_t rest = difference; rest != 0; rest /= 10) {
      step_digits_[step_length_++] = static_cast<char>(rest % 10);
    }
    step_first_ = 0;
    while (step_digits_[step_first_] == 0) ++step_first_;
  }
  char* const text = text_.data();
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
  // The carry, added without a branch where a digit stands above: it runs
  // on (past a 9) only once in a while.
  if (at >= digits_first_) {
    text[at] = static_cast<char>(text[at] + carry);
    if (text[at] <= '9') return;
    text[at] = '0';
    --at;
  } else if (carry == 0) {
    return;
  }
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
