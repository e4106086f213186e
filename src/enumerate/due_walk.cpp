// The runs a log shows walked, cut to the walk below where the thread is and
// merged into ascending stretches.
#include "enumerate/due_walk.h"

#include <algorithm>

#include "enumerate/combination_index.h"

bool DueWalk::contains(std::int64_t index) const {
  const auto after = std::upper_bound(
      stretches.begin(), stretches.end(), index,
      [](std::int64_t value, const IndexStretch& stretch) { return value < stretch.from; });
  return after != stretches.begin() && index < std::prev(after)->to;
}

DueWalk due_walk(const std::vector<LoggedRun>& runs, const std::vector<bool>& ended,
                 std::int64_t position, std::int64_t reached, int stride, std::int64_t step,
                 std::int64_t period) {
  DueWalk due;
  for (const LoggedRun& run : runs) {
    if (run.holds(position, step)) {
      due.promised = true;
      due.holder = run;
    }
  }
  const std::int64_t limit = std::min(reached, period);
  std::vector<IndexStretch> walked;
  const auto add = [&](std::int64_t from, std::int64_t to) {
    if (!on_walk(from, position, stride)) return;
    from = std::max<std::int64_t>(from, 0);
    from = walk_index_at_or_above(from, position, stride);
    to = std::min(to, limit);
    if (from < to) walked.push_back({from, to});
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    add(runs[i].first, !ended.empty() && ended[i] ? runs[i].end : runs[i].last);
  }
  if (due.holder) add(due.holder->first, position);
  std::sort(walked.begin(), walked.end(),
            [](const IndexStretch& x, const IndexStretch& y) { return x.from < y.from; });
  for (const IndexStretch& stretch : walked) {
    if (!due.stretches.empty() && stretch.from <= due.stretches.back().to) {
      due.stretches.back().to = std::max(due.stretches.back().to, stretch.to);
    } else {
      due.stretches.push_back(stretch);
    }
  }
  return due;
}
