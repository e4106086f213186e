#pragma once
// The runs of save points a thread's history log holds, read from its end.
// Each start of the thread appends a block per save point, `step` indices
// apart (the save period times the stride): a run is such a series of
// blocks, one after the other, of one begin and end. A start's first block
// repeats a position or lies off the last run's series, so it begins a run
// of its own.
#include <cstdint>
#include <optional>
#include <vector>

#include "sys/append_file.h"

struct LoggedRun {
  std::int64_t first = 0;  // the first block's position
  std::int64_t last = 0;   // the last block's position
  std::int64_t begin = 0;
  std::int64_t end = 0;

  // `position` is one of the run's save points.
  bool holds(std::int64_t position, std::int64_t step) const;
};

// The runs of thread `a`'s log, in the order they were written. Lines that
// are no block of the thread part runs. The blocks between a run's first and
// its last are not read: their lengths follow from their positions, so a
// run of any length costs a few dozen reads. Nullopt when a read failed (the
// file is then failed). REQUIRES: step > 0; the log's torn end cut.
std::optional<std::vector<LoggedRun>> read_history_runs(AppendFile& log, int a, std::int64_t step);
