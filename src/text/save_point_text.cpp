// The save point's texts: written plainly for a single save point, as counted
// copies of a template for a stretch of them.
#include "text/save_point_text.h"

#include <algorithm>
#include <string_view>

#include "text/counted_copies.h"
#include "text/decimal_text.h"
#include "text/history_block.h"

namespace {

constexpr std::string_view kStep = "calculation  step  #";
constexpr std::string_view kPassed = " passed.. it is ";
constexpr std::string_view kPercent = " percent of work..\n";
// The longest figure text: "-1.23457e+308".
constexpr size_t kLongestFigure = 13;
static_assert(kLongestFigure <= CountedCopies::kShortPiece &&
              CountedCopies::kShortPiece <= DoubleText::kReadableBytes);

// Appends the texts of `count` positions from `first` on, `step` apart.
// `text_of(position, text)` makes the text of one position and returns where
// its number ends. Each run of positions with as many digits is written as
// counted copies of its first text; `after_step(copies, position)` runs
// before each further copy and may change the copy's end, which may grow by
// up to `growth` bytes. A position the counter cannot take is written alone.
// Returns the length of the last text.
template <typename TextOf, typename AfterStep>
size_t append_positions(OutputBuffer& out, std::int64_t first, std::uint64_t step,
                        std::uint64_t count, size_t growth, TextOf text_of, AfterStep after_step) {
  size_t length = 0;
  // One allocation for every run's text: built by appends, it would
  // otherwise grow in several steps for each run.
  std::string text;
  text.reserve(CountedCopies::kMaxLength);
  CountedCopies::split_into_runs(
      first, step, count, [&](std::int64_t position, std::uint64_t most) -> std::uint64_t {
        text.clear();
        const size_t number_end = text_of(position, text);
        const std::uint64_t copies_count =
            std::min(most, CountedCopies::countable(position, step, number_end, text.size()));
        if (copies_count == 0) {
          out.append(text);
          length = text.size();
          return 1;
        }
        CountedCopies copies(text, number_end, position, step);
        std::int64_t copy_position = position;
        copies.append(out, copies_count, text.size() + growth, [&] {
          copy_position =
              static_cast<std::int64_t>(static_cast<std::uint64_t>(copy_position) + step);
          after_step(copies, copy_position);
        });
        length = copies.length();
        return copies_count;
      });
  return length;
}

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

ProgressLineText::ProgressLineText(std::int64_t begin, std::int64_t end)
    : begin_(begin), end_(end) {}

void ProgressLineText::append(OutputBuffer& out, std::int64_t index) {
  move_figure(index);
  const size_t before = out.size();
  out.append(kStep);
  append_decimal(out, index);
  out.append(kPassed);
  out.append(figure_.text());
  out.append(kPercent);
  length_ = out.size() - before;
}

void ProgressLineText::append_stretch(OutputBuffer& out, std::int64_t first, std::uint64_t step,
                                      std::uint64_t count) {
  size_t figure_at = 0;
  const auto line_of = [&](std::int64_t index, std::string& line) {
    move_figure(index);
    line += kStep;
    append_decimal(line, index);
    const size_t number_end = line.size();
    line += kPassed;
    figure_at = line.size();
    line += figure_.text();
    line += kPercent;
    return number_end;
  };
  const auto after_step = [&](CountedCopies& copies, std::int64_t index) {
    if (move_figure(index)) {
      copies.replace_end(figure_at, figure_.padded_text(), figure_.text().size(), kPercent);
    }
  };
  length_ = append_positions(out, first, step, count, kLongestFigure, line_of, after_step);
}

// Brings the figure to `index`; true when its text was made again. Where end
// is not above begin the figure is 0 for every index, made once.
bool ProgressLineText::move_figure(std::int64_t index) {
  if (end_ <= begin_ && figure_made_) return false;
  figure_made_ = true;
  return figure_.move_to(progress_percent(index, begin_, end_));
}

HistoryBlockText::HistoryBlockText(int thread_index, std::int64_t begin_pos, std::int64_t end_pos)
    : head_(history_block_head(thread_index, begin_pos)), tail_(history_block_tail(end_pos)) {}

void HistoryBlockText::append(OutputBuffer& out, std::int64_t current_pos) {
  const size_t before = out.size();
  out.append(head_);
  append_decimal(out, current_pos);
  out.append(tail_);
  length_ = out.size() - before;
}

void HistoryBlockText::append_stretch(OutputBuffer& out, std::int64_t first_pos, std::uint64_t step,
                                      std::uint64_t count) {
  const auto block_of = [this](std::int64_t position, std::string& block) {
    block += head_;
    append_decimal(block, position);
    const size_t number_end = block.size();
    block += tail_;
    return number_end;
  };
  length_ = append_positions(out, first_pos, step, count, 0, block_of,
                             [](CountedCopies&, std::int64_t) {});
}
