// The progress line's text, the figure printed as a stream prints a double.
#include "enumerate/progress_line.h"

#include <charconv>

#include "io/decimal_text.h"

namespace {

double progress_percent(std::int64_t index, std::int64_t begin, std::int64_t end) {
  if (end <= begin) return 0.0;
  // The differences are taken exactly before they become doubles: converted
  // one by one, a begin and an end near 2^63 round to the same double and
  // the figure would come out as inf or nan.
  const std::uint64_t span = static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(begin);
  const std::uint64_t ahead = static_cast<std::uint64_t>(index) - static_cast<std::uint64_t>(begin);
  const double passed = index >= begin ? static_cast<double>(ahead) : -static_cast<double>(-ahead);
  return 100.0 * passed / static_cast<double>(span);
}

}  // namespace

void append_progress_line(std::string& out, std::int64_t index, std::int64_t begin,
                          std::int64_t end) {
  out += "calculation  step  #";
  append_decimal(out, index);
  out += " passed.. it is ";
  char digits[32];
  out.append(digits,
             std::to_chars(digits, digits + sizeof digits, progress_percent(index, begin, end),
                           std::chars_format::general, 6)
                 .ptr);
  out += " percent of work..\n";
}
