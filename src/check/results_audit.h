#pragma once
// The audit of one thread's results file, line by line: every line must be
// one the program writes (a blank line, a header line, a record, an error
// line, the closing line) where the program writes it; every record must be
// whole, valid, of the walk and the range its start's header declares, and
// in index order within that start's stretch. The records found are counted
// against the valid paintings of the walk's share, for the coverage the
// thread audit judges once the state file is known.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/problem_list.h"
#include "model/painter.h"

// One start's stretch of a results file: what its header declares and how
// it ended.
struct ResultsRun {
  size_t header_line = 0;  // the line of its banner
  std::int64_t begin = 0;
  std::int64_t current = 0;  // the first index it checks
  std::int64_t end = 0;      // the end of its range (S^L when its state gave none)
  bool end_found = true;     // its state file gave the end
  bool closed = false;       // it ended its range: the closing line follows it
  // The records whose check number is not the one they carry when this
  // start's thread is the only one that checks (the counter starts at 0 in
  // each process): the first of them and how many.
  size_t numbers_off_line = 0;
  std::int32_t numbers_off_found = 0;
  std::int32_t numbers_off_expected = 0;
  size_t numbers_off_count = 0;

  bool checks_nothing() const { return current >= end; }
};

struct ResultsAudit {
  bool absent = false;
  std::vector<ResultsRun> runs;
  // The valid paintings below S^L the file records, each in a start's
  // range on its walk, ascending; a painting recorded twice is here twice.
  std::vector<std::int64_t> recorded;
};

// Audits the results file `name` of thread `a` of `thread_count` (the
// stride), whose graph is `graph`; problems and notes go to `problems`.
ResultsAudit audit_results(const std::string& name, const cPainter& graph, int a, int thread_count,
                           ProblemList& problems);
