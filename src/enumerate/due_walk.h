#pragma once
// What a thread's records must cover, decided by what its history log shows
// it walked. The one rule of a start's promise check and of the audit.
//
// A state file the program wrote names a save point whose block the log
// holds: the log is synced before the state file moves. So a state position
// that a run of the log holds is the program's promise, and one it does not
// hold (no log, no such block) was set by hand: a start there owes nothing
// below it but what the log shows walked.
//
// What the log shows walked: each run's stretch from its first save point up
// to its last (its records were written before its last block), or to the
// end of its range when it ended it (its closing line in the results file),
// and the run holding the state's position up to that position. Only the walk of the state's
// position counts (indices with its remainder modulo the stride), only
// indices from 0 below the period (S^L), and only below where the thread is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "enumerate/history_runs.h"

// The indices of a walk in from .. to - 1; `from` lies on the walk.
struct IndexStretch {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

struct DueWalk {
  // The state's position is a save point of the log: the program's promise.
  bool promised = false;
  // The last run holding it, when promised.
  std::optional<LoggedRun> holder;
  // Ascending, apart from each other.
  std::vector<IndexStretch> stretches;

  bool contains(std::int64_t index) const;
};

// The due walk of a thread whose log holds `runs` (in the order written),
// of which those marked in `ended` (empty: none) ended their range, and
// whose state file names `position`. Due only below `reached`: where the
// thread is, the position or, after its last run ended, that run's end.
// REQUIRES: stride > 0, step > 0, period > 0; `ended` empty or as long as
// `runs`.
DueWalk due_walk(const std::vector<LoggedRun>& runs, const std::vector<bool>& ended,
                 std::int64_t position, std::int64_t reached, int stride, std::int64_t step,
                 std::int64_t period);
