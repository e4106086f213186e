// Six significant digits by rounding to a whole number of units of the sixth
// digit, with a range check that proves the rounding exact.
//
// For "%g" with six digits, a value whose decimal exponent X (of the value
// rounded to six digits) lies in -4 .. 5 is printed in fixed-point notation
// with 5 - X decimals, trailing zeros and a bare point removed. With
// M = 10^(5 - X), the printed digits are then the integer n nearest value * M.
// They are known for sure when (n - 0.5) / M < value < (n + 0.5) / M, that
// is |value * M - n| < 1/2 (no tie): both bounds below are computed by one
// correctly rounded division of exact operands (n +- 0.5 and M are exact
// doubles), and a double strictly above the rounded low bound is strictly
// above the exact one (likewise for the high bound). With n in 100000 ..
// 999999 the six digits have exponent X whichever side of 10^X the value
// itself lies. Only n = 100000 (the figure 10^X) reaches further down: a
// value below 10^X rounds to 10^X, printing the same, down to the middle
// between 10^X and the highest figure of the exponent below, 999999.5 / 10M;
// that is its low bound.
#include "text/double_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kDigits = 6;
// Decimal exponents of the fixed-point notation.
constexpr int kLowestFixed = -4;
constexpr int kHighestFixed = kDigits - 1;
// 10^X for X = kLowestFixed .. kHighestFixed: only to guess X, which the
// range check then confirms.
constexpr double kPowersOfTen[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};
// 10^(5 - X), exact as doubles.
constexpr double kScales[] = {1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 1e2, 1e1, 1e0};
constexpr std::int64_t kLowestDigits = 100000;
constexpr std::int64_t kHighestDigits = 999999;

}  // namespace

void DoubleText::make(double value) {
  if (make_fixed(value)) return;
  low_ = 0;
  high_ = 0;
  digits_ = 0;
  length_ = static_cast<int>(
      std::to_chars(text_, text_ + sizeof text_, value, std::chars_format::general, kDigits).ptr -
      text_);
}

bool DoubleText::make_fixed(double value) {
  if (!(value >= kPowersOfTen[0] && value < kPowersOfTen[kHighestFixed - kLowestFixed] * 10)) {
    return false;
  }
  int exponent = kHighestFixed;
  while (exponent > kLowestFixed && value < kPowersOfTen[exponent - kLowestFixed]) --exponent;
  const double scale = kScales[exponent - kLowestFixed];
  // Only a guess at the nearest whole number, which the range check proves.
  const std::int64_t rounded = std::llround(value * scale);
  if (rounded < kLowestDigits || rounded > kHighestDigits) return false;
  const double low = rounded == kLowestDigits
                         ? (static_cast<double>(kHighestDigits) + 0.5) / (scale * 10)
                         : (static_cast<double>(rounded) - 0.5) / scale;
  const double high = (static_cast<double>(rounded) + 0.5) / scale;
  if (!(low < value && value < high)) return false;

  char* out = text_;
  if (exponent >= 0) {
    whole_digits_ = exponent + 1;
    first_digit_ = 0;
  } else {
    whole_digits_ = 0;
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', static_cast<size_t>(-exponent - 1));
    first_digit_ = 1 - exponent;
  }
  std::int64_t rest = rounded;
  for (int digit = kDigits - 1; digit >= 0; --digit, rest /= 10) {
    text_[digit_position(digit)] = static_cast<char>('0' + rest % 10);
  }
  if (whole_digits_ > 0 && whole_digits_ < kDigits) text_[whole_digits_] = '.';
  digits_ = rounded;
  scale_ = scale;
  low_ = low;
  high_ = high;
  set_length();
  return true;
}

// A fixed-point text whose value grew past its high bound: the next figures
// up, each proven by one division, since a figure's low bound is the one
// before's high bound ((n + 1) - 0.5 and n + 0.5 are the same exact double).
// False, leaving everything as it was, where a few steps do not reach the
// value, the figure would need a seventh digit (past 999999), or the value
// sits on a bound.
bool DoubleText::step_up(double value) {
  constexpr int kMostSteps = 4;
  if (digits_ == 0) return false;
  std::int64_t digits = digits_;
  double low = high_;
  for (int step = 0; step < kMostSteps && digits < kHighestDigits; ++step) {
    if (!(low < value)) return false;
    ++digits;
    const double high = (static_cast<double>(digits) + 0.5) / scale_;
    if (value < high) {
      // Counts the digits up in place, carrying through nines; the first
      // digit never carries over, since digits stays at most kHighestDigits.
      int carry = static_cast<int>(digits - digits_);
      for (int digit = kDigits - 1; carry != 0; --digit) {
        char& at = text_[digit_position(digit)];
        const int sum = at - '0' + carry;
        at = static_cast<char>('0' + sum % 10);
        carry = sum / 10;
      }
      digits_ = digits;
      low_ = low;
      high_ = high;
      set_length();
      return true;
    }
    low = high;
  }
  return false;
}

int DoubleText::digit_position(int digit) const {
  return first_digit_ + digit + (whole_digits_ > 0 && digit >= whole_digits_ ? 1 : 0);
}

// The printed text leaves out the trailing zeros after the point, and the
// point when nothing follows it.
void DoubleText::set_length() {
  int significant = kDigits;  // the first digit is never zero
  while (text_[digit_position(significant - 1)] == '0') --significant;
  const int shown = significant > whole_digits_ ? significant : whole_digits_;
  length_ = digit_position(shown - 1) + 1;
}
