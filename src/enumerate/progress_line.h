#pragma once
// The console line of one save point.
#include <cstdint>
#include <string>

#include "io/byte_queue.h"
#include "io/double_text.h"
#include "io/numbered_text.h"

// The share of begin .. end passed at `index`, in percent: the figure of the
// progress line; 0 where end is not above begin.
double progress_percent(std::int64_t index, std::int64_t begin, std::int64_t end);

// Appends "calculation  step  #<index> passed.. it is <figure> percent of
// work..\n", the figure printed as a stream prints a double by default.
void append_progress_line(std::string& out, std::int64_t index, std::int64_t begin,
                          std::int64_t end);

// The progress lines of one run over begin .. end, the same text as
// append_progress_line's at a fraction of its cost: the line is kept, only
// its changing parts are written again (the index advanced in place, the
// figure when its text changes), and it is appended whole. After each line
// the next one is made ready for the index one step further on, the step
// being the last one seen. The figure is computed for every line, but its
// text is made again only when the figure leaves the range of values known
// to print the same (see DoubleText).
class ProgressLine {
 public:
  ProgressLine(std::int64_t begin, std::int64_t end);

  void append(ByteQueue& out, std::int64_t index);
  // Appends the lines of `count` indices from `first` on, `step` apart, all
  // within 64 bits.
  void append_stretch(ByteQueue& out, std::int64_t first, std::uint64_t step, std::uint64_t count);
  // The length of the line last appended or made ready.
  size_t length() const { return line_.text().size(); }

 private:
  void move_to(std::int64_t index);
  bool move_figure(std::int64_t index);
  void make_figure();
  void place_figure();

  const std::int64_t begin_;
  const std::int64_t end_;
  NumberedText line_;  // always the whole line of its number
  DoubleText figure_;
  bool figure_made_ = false;
  size_t figure_length_ = 0;  // of the figure in line_, 0 before the first
};
