#pragma once
// The audit of one thread's three files together: its state file, its
// results file (results_audit.h) and its history log (history_audit.h),
// and what they say together: how far the thread is, which valid
// paintings are due by then, and whether each has a record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/history_audit.h"
#include "check/problem_list.h"
#include "check/results_audit.h"
#include "enumerate/valid_search.h"
#include "model/painter.h"

struct ThreadAudit {
  // Names the thread's files: current<a>.ini, results<a + 1>.txt, log_ini<a>.txt.
  explicit ThreadAudit(int thread_index);

  int a = 0;
  ProblemList state_problems;
  ProblemList results_problems;
  ProblemList history_problems;
  ResultsAudit results;
  // Some file of the thread is there.
  bool started = false;
  // The walk: from the first start's index to the end of the range.
  std::int64_t walk_begin = 0;
  std::int64_t walk_end = 0;
  // Its last start ended the range; otherwise the state file's position.
  bool ended = false;
  std::int64_t reached = 0;
  size_t in_range = 0;  // valid paintings of the walk
  size_t due = 0;       // of them, below where the thread is
  size_t recorded = 0;  // of those due, with a record
  size_t repeats = 0;   // records of a painting beyond its first
  // The valid paintings it owes, ascending: those due, and those its walk
  // is still to reach; and those due that it records.
  std::vector<std::int64_t> owed;
  std::vector<std::int64_t> due_recorded;

  size_t problem_count() const {
    return state_problems.count() + results_problems.count() + history_problems.count();
  }
};

// Audits the files of thread `a` of `thread_count` in the working folder;
// the valid paintings it expects come from `valid_list`, shared by the
// threads' audits.
ThreadAudit audit_thread(const cPainter& graph, int a, int thread_count, ValidList& valid_list);
