// Integer to text with std::to_chars, which gives what a default stream gives.
#include "text/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

char* write_decimal(char* at, std::int64_t value) {
  return std::to_chars(at, at + kMaxDecimalLength, value).ptr;
}

void append_decimal(std::string& out, std::int64_t value) {
  char digits[kMaxDecimalLength];
  out.append(digits, write_decimal(digits, value));
}

void append_decimal(OutputBuffer& out, std::int64_t value) {
  out.commit_to(write_decimal(out.reserve(kMaxDecimalLength), value));
}

size_t decimal_length(std::int64_t value) {
  char digits[kMaxDecimalLength];
  return static_cast<size_t>(write_decimal(digits, value) - digits);
}

namespace {

// The last value from `value` on whose text is as long as its own.
std::int64_t last_of_same_length(std::int64_t value) {
  if (value >= 0) {
    std::int64_t limit = 9;  // 9, 99, 999, ...
    while (limit < value) {
      if (limit > std::numeric_limits<std::int64_t>::max() / 10) {
        return std::numeric_limits<std::int64_t>::max();
      }
      limit = limit * 10 + 9;
    }
    return limit;
  }
  // -1 .. -9, -10 .. -99, ...: the band ends at minus a power of ten.
  std::int64_t power = 1;
  while (value / 10 <= -power) power *= 10;
  return -power;
}

}  // namespace

std::uint64_t decimal_lengths(std::int64_t first, std::int64_t step, std::uint64_t count) {
  std::uint64_t total = 0;
  std::int64_t value = first;
  const auto stride = static_cast<std::uint64_t>(step);
  while (count > 0) {
    const std::uint64_t span =
        static_cast<std::uint64_t>(last_of_same_length(value)) - static_cast<std::uint64_t>(value);
    const std::uint64_t in_band = std::min(count, span / stride + 1);
    total += in_band * decimal_length(value);
    count -= in_band;
    if (count > 0)
      value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + in_band * stride);
  }
  return total;
}
