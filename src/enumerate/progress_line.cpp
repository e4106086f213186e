// The progress line's text, the figure printed as a stream prints a double.
#include "enumerate/progress_line.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "io/counted_copies.h"
#include "io/decimal_text.h"

namespace {

constexpr std::string_view kStep = "calculation  step  #";
constexpr std::string_view kPassed = " passed.. it is ";
constexpr std::string_view kPercent = " percent of work..\n";
// The longest figure text: "-1.23457e+308".
constexpr size_t kLongestFigure = 13;
static_assert(kLongestFigure <= CountedCopies::kShortPiece &&
              CountedCopies::kShortPiece <= DoubleText::kRoom);

}  // namespace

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

void ProgressLine::append(ByteQueue& out, std::int64_t index) {
  move_to(index);
  out += line_.text();
  if (line_.advance_by_last_step()) make_figure();
}

void ProgressLine::append_stretch(ByteQueue& out, std::int64_t first, std::uint64_t step,
                                  std::uint64_t count) {
  CountedCopies::split_into_runs(
      first, step, count, [&](std::int64_t index, std::uint64_t most) -> std::uint64_t {
        move_to(index);
        const std::uint64_t lines = std::min(
            most, CountedCopies::countable(index, step, line_.number_end(), line_.text().size()));
        if (lines == 0) {
          append(out, index);
          return 1;
        }
        CountedCopies copies(line_.text(), line_.number_end(), index, step);
        const size_t figure_at = line_.number_end() + kPassed.size();
        std::int64_t copy_index = index;
        copies.append(out, lines, figure_at + kLongestFigure + kPercent.size(), [&] {
          copy_index = static_cast<std::int64_t>(static_cast<std::uint64_t>(copy_index) + step);
          if (move_figure(copy_index)) {
            copies.replace_end(figure_at, figure_.room(), figure_.text().size(), kPercent);
          }
        });
        // The figure is that of the last line, which line_ gets with it.
        line_.set_number(copy_index);
        place_figure();
        return lines;
      });
}

void ProgressLine::move_to(std::int64_t index) {
  if (line_.number() != index) {
    line_.set_number(index);
    make_figure();
  }
}

// Brings the figure to `index`; true when its text was made again. Where
// end is not above begin the figure is 0 for every index, made once.
bool ProgressLine::move_figure(std::int64_t index) {
  if (end_ <= begin_ && figure_made_) return false;
  figure_made_ = true;
  return figure_.move_to(progress_percent(index, begin_, end_));
}

// Brings the figure and the line's tail to the line's index.
void ProgressLine::make_figure() {
  if (move_figure(line_.number())) place_figure();
}

void ProgressLine::place_figure() {
  const std::string_view figure = figure_.text();
  if (figure.size() == figure_length_) {
    line_.overwrite_tail(kPassed.size(), figure);
    return;
  }
  figure_length_ = figure.size();
  line_.keep_tail(kPassed.size());
  line_.append_to_tail(figure);
  line_.append_to_tail(kPercent);
}
