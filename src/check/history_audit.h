#pragma once
// The audit of one thread's history log: every block whole and well formed,
// of this thread; within a start's run of blocks each position one save
// period of the walk after the last; a new run beginning at a position an
// earlier block holds (a resume goes on from a saved position; any other is
// a start set by hand, or one that went back for missing records: noted, as
// information). The log is
// almost all of a folder's bytes, and its next block is known in advance, so
// the audit compares whole predicted blocks and parses only where one
// differs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/problem_list.h"
#include "enumerate/history_runs.h"

struct HistoryAudit {
  bool absent = false;
  size_t blocks = 0;
  // Its runs of save points, in the order written, as a start reads them
  // (read_history_runs), and the line of each one's first block.
  std::vector<LoggedRun> runs;
  std::vector<size_t> run_lines;
};

// Audits the history log `name` of thread `a`, whose save points are `step`
// indices apart (the save period times the stride); problems and notes go
// to `problems`.
HistoryAudit audit_history(const std::string& name, int a, std::int64_t step,
                           ProblemList& problems);
