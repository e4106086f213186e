// Integer to text with std::to_chars, which gives what a default stream gives.
#include "text/decimal_text.h"

#include <charconv>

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
