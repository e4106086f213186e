// The progress line's text, the figure printed as a stream prints a double.
#include "enumerate/progress_line.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "io/decimal_text.h"

namespace {

constexpr std::string_view kStep = "calculation  step  #";
constexpr std::string_view kPassed = " passed.. it is ";
constexpr std::string_view kPercent = " percent of work..\n";
// Guesses of the last index printing a figure stay below 2^62 and keep a
// margin of 1 / 2^48 of their distance from begin.
constexpr double kLargestGuess = 0x1p62;
constexpr std::uint64_t kGuessErrorDivisor = std::uint64_t{1} << 48;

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
  out += kStep;
  append_decimal(out, index);
  out += kPassed;
  char digits[32];
  out.append(digits,
             std::to_chars(digits, digits + sizeof digits, progress_percent(index, begin, end),
                           std::chars_format::general, 6)
                 .ptr);
  out += kPercent;
}

ProgressLine::ProgressLine(std::int64_t begin, std::int64_t end)
    : begin_(begin), end_(end), line_(kStep, begin, kPassed) {
  make_figure();
}

void ProgressLine::append(std::string& out, std::int64_t index) {
  if (line_.number() != index) {
    line_.set_number(index);
    make_figure();
  }
  out += line_.text();
  if (line_.advance_by_last_step()) make_figure();
}

// Brings the figure and the line's tail to the line's index.
void ProgressLine::make_figure() {
  const std::int64_t index = line_.number();
  if (figure_first_ <= index && index <= figure_last_) return;
  if (figure_.move_to(progress_percent(index, begin_, end_))) {
    line_.keep_tail(kPassed.size());
    line_.append_to_tail(figure_.text());
    line_.append_to_tail(kPercent);
  }
  figure_first_ = index;
  figure_last_ = end_ <= begin_ ? std::numeric_limits<std::int64_t>::max()
                                : last_index_printing_below(figure_.high(), index);
}

// An index j >= index whose figure is below `high`, as far on as found
// cheaply: by the growth of the figure every index from `index` to j then
// prints the figure of `index` (which is above the range's low end). Where
// the figure's range is empty or the guess fails, `index` itself.
std::int64_t ProgressLine::last_index_printing_below(double high, std::int64_t index) const {
  if (!(figure_.low() < high)) return index;
  // Where the figure reaches `high`, roughly: passed = high * span / 100,
  // in error by a few parts in 10^16; the margin stays clear of that.
  const double span =
      static_cast<double>(static_cast<std::uint64_t>(end_) - static_cast<std::uint64_t>(begin_));
  const double passed = high * span / 100.0;
  if (!(passed >= 0 && passed < kLargestGuess)) return index;
  const std::int64_t ahead = static_cast<std::int64_t>(passed);
  if (begin_ > std::numeric_limits<std::int64_t>::max() - ahead) return index;
  const std::int64_t guess = begin_ + ahead;
  const std::uint64_t margin = 2 + static_cast<std::uint64_t>(ahead) / kGuessErrorDivisor;
  if (guess <= index ||
      static_cast<std::uint64_t>(guess) - static_cast<std::uint64_t>(index) <= margin) {
    return index;
  }
  const std::int64_t candidate = guess - static_cast<std::int64_t>(margin);
  return progress_percent(candidate, begin_, end_) < high ? candidate : index;
}
