// The thread's audit on small folders written here: what a state file
// promises against what the history log shows walked, and the starts of
// the results file against the log's runs.
#include "check/thread_audit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/built_in_graph.h"
#include "support/expected_files.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

// Audits thread 0's files in a temporary folder, case by case. ran_from builds the state, results
// and history texts that a solo run from a given position would leave. audit_files writes the
// texts that are not empty and runs audit_thread on that folder. The test then checks how many
// paintings are due and recorded, and the report.
constexpr std::int64_t kBegin = 4060219978160;
constexpr std::int64_t kEnd = kBegin + 3000000000;

// Computed once and shared by every case: its size is the due and recorded count of each case
// whose log shows the whole range walked.
const std::vector<std::int64_t>& valid() {
  static const std::vector<std::int64_t> indices = valid_in_share(kBegin, kEnd);
  return indices;
}

// Thread 0's files after it ran alone from `current` over the range.
struct Files {
  std::string state;
  std::string results;
  std::string history;
};

// The state holds the last save point from `current` before kEnd, and the results hold a record
// for each valid painting from `current` on.
Files ran_from(std::int64_t current) {
  return {state_text(kBegin, last_save_point(current, kEnd), kEnd),
          solo_results(0, kBegin, current, kEnd, valid_in_share(current, kEnd)),
          solo_history(0, kBegin, current, kEnd)};
}

struct Audited {
  ThreadAudit audit{0};
  std::string report;  // the notes, then the problems
};

Audited audit_files(const Files& files) {
  TempDir dir;
  // An empty text leaves its file out of the folder; the "state set by hand in an empty folder"
  // case writes only current0.ini this way.
  if (!files.state.empty()) dir.write(state_name(0), files.state);
  if (!files.results.empty()) dir.write(results_name(0), files.results);
  if (!files.history.empty()) dir.write(history_name(0), files.history);
  // audit_thread is given no path and the files carry bare names, so it finds them in the working
  // directory that `in` stands for while it is in scope.
  const WorkingDirectory in(dir.path());
  // The valid paintings are listed once for all the cases.
  static ValidList list;
  Audited audited{audit_thread(built_in_graph(), 0, kThreads, list), ""};
  // The notes of all three lists come first and the problems after them, so a case's expected
  // report lists its notes before its problems.
  for (const ProblemList* list : {&audited.audit.state_problems, &audited.audit.results_problems,
                                  &audited.audit.history_problems}) {
    list->append_notes(audited.report);
  }
  for (const ProblemList* list : {&audited.audit.state_problems, &audited.audit.results_problems,
                                  &audited.audit.history_problems}) {
    list->append_problems(audited.report);
  }
  return audited;
}

TEST(ThreadAudit, OwesWhatTheLogShowsWalkedAndPairsTheStarts) {
  const Files whole = ran_from(kBegin);
  const std::int64_t last = last_save_point(kBegin, kEnd);
  // The offset 1500000008 is a multiple of the stride 8, so the position is on the walk, yet it is
  // no save point.
  const std::int64_t ahead = kBegin + 1500000008;  // on the walk, no save point
  const struct {
    const char* name;
    Files files;
    size_t due;
    size_t recorded;
    std::string report;
  } cases[] = {
      {"a whole range", whole, valid().size(), valid().size(), ""},
      {"a state set by hand in an empty folder",
       {state_text(kBegin, ahead, kEnd), "", ""},
       0,
       0,
       "note: current0.ini: start set by hand at " + std::to_string(ahead) +
           ": nothing in the folder explains it, so nothing below it is due but what "
           "log_ini0.txt shows walked\n"},
      {"a state set by hand past the range's log",
       {state_text(kBegin, ahead, kEnd), whole.results, whole.history},
       valid().size(),
       valid().size(),
       "note: current0.ini: start set by hand at " + std::to_string(ahead) +
           ": nothing in the folder explains it, so nothing below it is due but what "
           "log_ini0.txt shows walked\n"},
      {"a state begin that is not its save point's",
       {state_text(kBegin + 8, last, kEnd), whole.results, whole.history},
       valid().size(),
       valid().size(),
       "current0.ini: begin " + std::to_string(kBegin + 8) + " and end " + std::to_string(kEnd) +
           " are not the begin " + std::to_string(kBegin) + " and end " + std::to_string(kEnd) +
           " of the save point " + std::to_string(last) + " that log_ini0.txt holds\n"},
      {"a results file begun again after the log's first start",
       {whole.state, results_header(0, kBegin, last, kEnd) + kClosing,
        whole.history + history_block(0, kBegin, last, kEnd)},
       valid().size(),
       0,
       ""},
      // What a cut, a put back or a deleted file leaves: information.
      {"a log start whose header is gone",
       {whole.state, whole.results, whole.history + history_block(0, kBegin, last, kEnd)},
       valid().size(),
       valid().size(),
       "note: log_ini0.txt:827: the start at position " + std::to_string(last) + " (begin " +
           std::to_string(kBegin) + ", end " + std::to_string(kEnd) +
           ") has no header in results1.txt (a file cut, put back or deleted)\n"},
      {"a header that begins no run of the log",
       {whole.state, results_header(0, kBegin, kBegin + 8, kEnd) + whole.results, whole.history},
       valid().size(),
       valid().size(),
       "note: results1.txt:2: the start at position " + std::to_string(kBegin + 8) +
           " begins no run of save points in log_ini0.txt (a file cut, put back or deleted)\n"},
  };
  for (const auto& row : cases) {
    const Audited audited = audit_files(row.files);
    EXPECT_EQ(audited.audit.due, row.due) << row.name;
    EXPECT_EQ(audited.audit.recorded, row.recorded) << row.name;
    // A shortfall is judged by count alone, since each due painting without a record is one
    // results problem. For "a results file begun again", due is valid().size() and recorded is 0,
    // so it expects valid().size() problems. Only the other cases compare the report text.
    if (row.recorded < row.due) {
      EXPECT_EQ(audited.audit.results_problems.count(), row.due - row.recorded) << row.name;
    } else {
      EXPECT_EQ(audited.report, row.report) << row.name;
    }
  }
}

}  // namespace
