#pragma once
// The runs of save points a thread's history log holds, read from its end.
// Each start of the thread appends a block per save point, `step` indices
// apart (the save period times the stride): a run is such a series of
// blocks, one after the other, of one begin and end. A start's first block
// repeats a position or lies off the last run's series, so it begins a run
// of its own.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sys/append_file.h"

struct LoggedRun {
  std::int64_t first = 0;  // the first block's position
  std::int64_t last = 0;   // the last block's position
  std::int64_t begin = 0;
  std::int64_t end = 0;
  off_t offset = 0;  // of the first block in the log

  // `position` is one of the run's save points.
  bool holds(std::int64_t position, std::int64_t step) const;
};

// Reads `count` bytes at `offset` into `out`; false when it cannot.
using ReadAt = std::function<bool(off_t offset, size_t count, char* out)>;

// The runs of thread `a`'s log of `length` bytes, in the order they were
// written: the one reading of a log's runs, the start's and the audit's.
// A block that is not the next save point of the one before it begins a
// run, unless lines that are no block of the thread (damage, notes) stand
// between them and it goes on with that run's save points. A torn block at
// the end is no block. The blocks between a run's first and its last are not read:
// their lengths follow from their positions, so a run of any length costs a
// few dozen reads. Nullopt when a read failed, or when a stop was asked for
// (stop_request.h) while a long log was read. REQUIRES: step > 0.
std::optional<std::vector<LoggedRun>> read_history_runs(off_t length, const ReadAt& read_at, int a,
                                                        std::int64_t step);
// The same for a thread's open log (none open: no runs); when a read
// failed, the file is failed.
std::optional<std::vector<LoggedRun>> read_history_runs(AppendFile& log, int a, std::int64_t step);
