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
// itself lies.
#include "io/double_text.h"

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

bool DoubleText::move_to(double value) {
  if (low_ < value && value < high_) return false;
  make(value);
  return true;
}

void DoubleText::make(double value) {
  if (make_fixed(value)) return;
  low_ = 0;
  high_ = 0;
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
  const double low = (static_cast<double>(rounded) - 0.5) / scale;
  const double high = (static_cast<double>(rounded) + 0.5) / scale;
  if (!(low < value && value < high)) return false;

  char digits[kDigits];
  std::int64_t rest = rounded;
  for (int i = kDigits - 1; i >= 0; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
  int significant = kDigits;  // the first digit is never zero
  while (digits[significant - 1] == '0') --significant;
  char* out = text_;
  if (exponent >= 0) {
    const int whole = exponent + 1;
    std::memcpy(out, digits, static_cast<size_t>(whole));
    out += whole;
    if (significant > whole) {
      *out++ = '.';
      std::memcpy(out, digits + whole, static_cast<size_t>(significant - whole));
      out += significant - whole;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', static_cast<size_t>(-exponent - 1));
    out += -exponent - 1;
    std::memcpy(out, digits, static_cast<size_t>(significant));
    out += significant;
  }
  length_ = static_cast<int>(out - text_);
  low_ = low;
  high_ = high;
  return true;
}
