// The stretches each start walked, each on its own walk, less what the
// thread is still to walk, merged walk by walk.
#include "enumerate/due_walk.h"

#include <algorithm>
#include <tuple>

#include "enumerate/combination_index.h"

PairedStarts pair_starts(const std::vector<LoggedRun>& runs,
                         const std::vector<RecordedStart>& starts) {
  PairedStarts paired;
  paired.start_of_run.assign(runs.size(), std::nullopt);
  paired.ended.assign(runs.size(), false);
  size_t below = starts.size();  // starts below this one are left to pair
  for (size_t r = runs.size(); r-- > 0;) {
    for (size_t s = below; s-- > 0;) {
      const RecordedStart& start = starts[s];
      if (start.checks_nothing() || start.begin != runs[r].begin ||
          start.current != runs[r].first || start.end != runs[r].end) {
        continue;
      }
      paired.start_of_run[r] = s;
      paired.ended[r] = start.closed;
      below = s;
      break;
    }
  }
  return paired;
}

bool DueWalk::contains(std::int64_t index, int stride) const {
  const std::int64_t remainder = walk_remainder(index, stride);
  const auto after = std::upper_bound(
      stretches.begin(), stretches.end(), std::make_tuple(remainder, index),
      [stride](const std::tuple<std::int64_t, std::int64_t>& value, const IndexStretch& stretch) {
        return value < std::make_tuple(walk_remainder(stretch.from, stride), stretch.from);
      });
  if (after == stretches.begin()) return false;
  const IndexStretch& stretch = *std::prev(after);
  return walk_remainder(stretch.from, stride) == remainder && index < stretch.to;
}

namespace {

// Stretches of walks, cut to 0 .. period and to what is not still to be
// walked, then merged.
class StretchList {
 public:
  StretchList(const ThreadFolder& folder, int stride, std::int64_t period)
      : stride_(stride), period_(period), folder_(folder) {}

  // The walk of `from` in from .. to - 1.
  void add(std::int64_t from, std::int64_t to) {
    const std::int64_t first =
        walk_index_at_or_above(std::max<std::int64_t>(from, 0), from, stride_);
    to = std::min(to, period_);
    if (first >= to) return;
    // The thread's own walk from where it is to its end is still to come.
    const std::int64_t ahead_from = folder_.reached;
    const std::int64_t ahead_to = std::max(folder_.reached, folder_.end);
    if (on_walk(first, folder_.position, stride_) && first < ahead_to && to > ahead_from) {
      if (first < ahead_from) pieces_.push_back({first, ahead_from});
      if (to > ahead_to) {
        pieces_.push_back({walk_index_at_or_above(ahead_to, first, stride_), to});
      }
      return;
    }
    pieces_.push_back({first, to});
  }

  std::vector<IndexStretch> merged() {
    const auto key = [this](const IndexStretch& s) {
      return std::make_tuple(walk_remainder(s.from, stride_), s.from);
    };
    std::sort(pieces_.begin(), pieces_.end(),
              [&](const IndexStretch& x, const IndexStretch& y) { return key(x) < key(y); });
    std::vector<IndexStretch> out;
    for (const IndexStretch& piece : pieces_) {
      if (piece.from >= piece.to) continue;
      if (!out.empty() && on_walk(piece.from, out.back().from, stride_) &&
          piece.from <= out.back().to) {
        out.back().to = std::max(out.back().to, piece.to);
      } else {
        out.push_back(piece);
      }
    }
    return out;
  }

 private:
  const int stride_;
  const std::int64_t period_;
  const ThreadFolder& folder_;
  std::vector<IndexStretch> pieces_;
};

// `position` lies a whole number of save steps at or after `start`.
bool explains(std::int64_t start, std::int64_t position, std::int64_t step) {
  return position >= start && on_walk(position, start, step);
}

}  // namespace

DueWalk due_walk(const ThreadFolder& folder, int stride, std::int64_t step, std::int64_t period) {
  DueWalk due;
  const std::int64_t position = folder.position;
  // The last run holding it, one of the state's begin and end rather than
  // another (a way back keeps the range it went back from).
  for (const LoggedRun& run : folder.runs) {
    if (!run.holds(position, step)) continue;
    const bool alike = run.begin == folder.begin && run.end == folder.end;
    if (!due.holder || alike || due.holder->begin != folder.begin ||
        due.holder->end != folder.end) {
      due.holder = run;
    }
  }
  // The starts that explain the position: the lowest reaches back furthest.
  std::optional<std::int64_t> start;
  const auto consider = [&](std::int64_t candidate) {
    if (explains(candidate, position, step)) start = std::min(candidate, start.value_or(candidate));
  };
  consider(folder.begin);
  if (due.holder) consider(due.holder->first);
  for (const LoggedRun& run : folder.runs) {
    if (run.begin == folder.begin && run.end == folder.end) consider(run.first);
  }
  if (!due.holder && !start) {
    if (folder.starts) {
      for (const RecordedStart& recorded : *folder.starts) {
        if (recorded.begin == folder.begin && recorded.end == folder.end)
          consider(recorded.current);
      }
    } else {
      due.needs_starts = true;
    }
  }
  due.promised = due.holder.has_value() || start.has_value();
  due.explained_from = start;

  StretchList stretches(folder, stride, period);
  for (size_t i = 0; i < folder.runs.size(); ++i) {
    const LoggedRun& run = folder.runs[i];
    const bool ended = i < folder.ended.size() && folder.ended[i];
    stretches.add(run.first, ended ? run.end : run.last);
    // A run that goes on a whole number of save steps after its begin went
    // on from the walk before it, as a state position does.
    if (explains(run.begin, run.first, step)) stretches.add(run.begin, run.first);
  }
  if (start) stretches.add(*start, position);
  due.stretches = stretches.merged();
  return due;
}

std::vector<IndexStretch> possible_ends(const ThreadFolder& folder, const DueWalk& due, int stride,
                                        std::int64_t step, std::int64_t period) {
  std::vector<IndexStretch> out;
  for (size_t i = 0; i < folder.runs.size(); ++i) {
    const LoggedRun& run = folder.runs[i];
    const bool known = i < folder.ended.size() && folder.ended[i];
    if (known || run.end - run.last > step) continue;
    StretchList tail(folder, stride, period);
    tail.add(run.last, run.end);
    for (const IndexStretch& piece : tail.merged()) {
      // Only what no due stretch of the same walk covers already.
      std::int64_t from = piece.from;
      for (const IndexStretch& covered : due.stretches) {
        if (!on_walk(covered.from, from, stride) || covered.to <= from) continue;
        if (covered.from >= piece.to) break;
        if (covered.from > from) out.push_back({from, covered.from});
        from = walk_index_at_or_above(covered.to, from, stride);
      }
      if (from < piece.to) out.push_back({from, piece.to});
    }
  }
  return out;
}
