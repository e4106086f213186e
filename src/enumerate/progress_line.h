#pragma once
// The console line of one save point.
#include <cstdint>
#include <string>

#include "io/double_text.h"
#include "io/numbered_text.h"

// Appends "calculation  step  #<index> passed.. it is <figure> percent of
// work..\n". The figure is the share of begin .. end passed, in percent, as a
// stream prints a double by default; 0 where end is not above begin.
void append_progress_line(std::string& out, std::int64_t index, std::int64_t begin,
                          std::int64_t end);

// The progress lines of one run over begin .. end, the same text as
// append_progress_line's at a fraction of its cost: the line is kept, only
// its changing parts are written again (the index advanced in place, the
// figure when its text changes), and it is appended whole. After each line
// the next one is made ready for the index one step further on, the step
// being the last one seen.
//
// The figure grows with the index (it is computed in steps that each keep
// the order of their operands), so once the figure of two indices is known
// to print the same, so does every index between them: the figure is
// computed again only past the last index known to print the same.
class ProgressLine {
 public:
  ProgressLine(std::int64_t begin, std::int64_t end);

  void append(std::string& out, std::int64_t index);

 private:
  void make_figure();
  std::int64_t last_index_printing_below(double high, std::int64_t index) const;

  const std::int64_t begin_;
  const std::int64_t end_;
  NumberedText line_;  // always the whole line of its number
  DoubleText figure_;
  // The indices whose figure is the one in the line; empty at first.
  std::int64_t figure_first_ = 0;
  std::int64_t figure_last_ = -1;
};
