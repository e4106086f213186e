#pragma once
// The audit of one thread's history log: every block whole and well formed,
// of this thread; within a start's run of blocks each position one save
// period of the walk after the last; a new run beginning at a position an
// earlier block holds (a resume goes on from a saved position). The log is
// almost all of a folder's bytes, and its next block is known in advance, so
// the audit compares whole predicted blocks and parses only where one
// differs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/problem_list.h"

// The positions a history log holds. A resume starts at a held position, on
// the same walk, so the positions of all its runs make a few stretches of
// positions one step apart; at most kMaxStretches are kept.
class LoggedPositions {
 public:
  static constexpr size_t kMaxStretches = 4096;

  explicit LoggedPositions(std::int64_t step) : step_(step) {}

  bool holds(std::int64_t position) const;
  // Starts a run at `position` of a start over begin .. end: the stretch it
  // continues, or a new one. False when the stretches are full (kept as is).
  bool start_run(std::int64_t position, std::int64_t begin, std::int64_t end);
  // True when `position` of a start over begin .. end lies ahead on the
  // present run's stretch.
  bool continues(std::int64_t position, std::int64_t begin, std::int64_t end) const;
  // The run's next position, one step after the last (or, after damaged
  // lines, a few steps).
  void extend(std::int64_t position);
  bool empty() const { return stretches_.empty(); }

 private:
  struct Stretch {
    std::int64_t first;
    std::int64_t last;
    std::int64_t begin;
    std::int64_t end;
  };
  std::int64_t step_;
  std::vector<Stretch> stretches_;
  size_t current_ = 0;  // the stretch the present run extends
};

struct HistoryAudit {
  bool absent = false;
  size_t blocks = 0;
  std::int64_t first_position = 0;  // of the first block, when there is one
  LoggedPositions logged;
};

// Audits the history log `name` of thread `a`, whose save points are `step`
// indices apart (the save period times the stride); problems and notes go
// to `problems`.
HistoryAudit audit_history(const std::string& name, int a, std::int64_t step,
                           ProblemList& problems);
