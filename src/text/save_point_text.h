#pragma once
// The texts of one save point: the progress line on the console and the
// block in the history log. Each is a fixed head, the position in decimal and
// a tail; from one save point to the next only the position changes, and now
// and then the line's figure.
//
// Made so, 436 instructions per save point instead of 1,522 one by one:
// bench/share-instructions (figures in bench/notes/save-point-texts.md).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/double_text.h"
#include "text/output_buffer.h"

// The share of begin .. end passed at `index`, in percent: the figure of the
// progress line; 0 where end is not above begin.
double progress_percent(std::int64_t index, std::int64_t begin, std::int64_t end);

// The progress lines of one run over begin .. end: "calculation  step
// #<index> passed.. it is <figure> percent of work..\n", the figure
// printed as a stream prints a double by default. The figure is computed for
// every line, but its text is made again only when the figure leaves the
// range of values known to print the same (see DoubleText).
class ProgressLineText {
 public:
  ProgressLineText(std::int64_t begin, std::int64_t end);

  void append(OutputBuffer& out, std::int64_t index);
  // Appends the lines of `count` indices from `first` on, `step` apart, all
  // within 64 bits.
  void append_stretch(OutputBuffer& out, std::int64_t first, std::uint64_t step,
                      std::uint64_t count);
  // The length of the line appended last, 0 before the first.
  size_t length() const { return length_; }

 private:
  bool move_figure(std::int64_t index);

  const std::int64_t begin_;
  const std::int64_t end_;
  DoubleText figure_;
  bool figure_made_ = false;
  size_t length_ = 0;
};

// The history blocks of one thread over begin .. end (their format:
// history_block.h).
class HistoryBlockText {
 public:
  HistoryBlockText(int thread_index, std::int64_t begin_pos, std::int64_t end_pos);

  void append(OutputBuffer& out, std::int64_t current_pos);
  // Appends the blocks of `count` positions from `first_pos` on, `step`
  // apart, all within 64 bits.
  void append_stretch(OutputBuffer& out, std::int64_t first_pos, std::uint64_t step,
                      std::uint64_t count);
  // The length of the block appended last, 0 before the first.
  size_t length() const { return length_; }

 private:
  const std::string head_;  // up to the position
  const std::string tail_;  // after it
  size_t length_ = 0;
};
