// Integer to text with std::to_chars, which gives what a default stream gives.
#include "io/decimal_text.h"

#include <charconv>

void append_decimal(std::string& out, std::int64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}
