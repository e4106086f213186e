// The threads' audits are independent; the check numbers are judged across
// them at the end, since a record's number is exactly predictable only in a
// start where its thread was the only one with work.
#include "run/folder_audit.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "check/thread_audit.h"
#include "model/painter.h"
#include "run/exit_status.h"
#include "sys/console.h"
#include "sys/folder_lock.h"

namespace {

// The k-th start of each results file is the same start of the program,
// when every file has as many. A record's check number is then exactly its
// rank among its thread's checks in that start when no other thread had any
// index to check; otherwise the other threads' checks come in between in
// any number, and the number tells nothing.
void judge_check_numbers(std::vector<ThreadAudit>& audits) {
  for (ThreadAudit& audit : audits) {
    const std::vector<ResultsRun>& runs = audit.results.runs;
    for (size_t k = 0; k < runs.size(); ++k) {
      const ResultsRun& run = runs[k];
      if (run.numbers_off_count == 0) continue;
      const bool alone = std::all_of(audits.begin(), audits.end(), [&](const ThreadAudit& other) {
        if (&other == &audit) return true;
        const std::vector<ResultsRun>& others = other.results.runs;
        return others.size() == runs.size() && others[k].checks_nothing();
      });
      if (!alone) continue;
      std::string what = "check number " + std::to_string(run.numbers_off_found) +
                         ", where the only " + "thread checking in this start numbers its check " +
                         std::to_string(run.numbers_off_expected);
      if (run.numbers_off_count > 1) {
        what +=
            " (and " + std::to_string(run.numbers_off_count - 1) + " more records of this start)";
      }
      audit.results_problems.add(run.numbers_off_line, what);
    }
  }
}

// The range of all threads' walks together, as the verdict names it.
std::string span_of(const std::vector<ThreadAudit>& audits, int thread_count) {
  std::vector<const ThreadAudit*> walking;
  for (const ThreadAudit& audit : audits) {
    if (audit.started && audit.walk_begin < audit.walk_end) walking.push_back(&audit);
  }
  if (walking.size() == 1) {
    return "thread " + std::to_string(walking.front()->a) + "'s walk " +
           std::to_string(walking.front()->walk_begin) + " .. " +
           std::to_string(walking.front()->walk_end);
  }
  if (walking.size() == static_cast<size_t>(thread_count)) {
    std::int64_t first = walking.front()->walk_begin;
    for (const ThreadAudit* audit : walking) first = std::min(first, audit->walk_begin);
    std::set<std::int64_t> begins;
    bool one_range = true;
    for (const ThreadAudit* audit : walking) {
      begins.insert(audit->walk_begin);
      one_range = one_range && audit->walk_end == walking.front()->walk_end &&
                  audit->walk_begin - first < thread_count;
    }
    // Every index of first .. end on exactly one thread's walk.
    if (one_range && begins.size() == walking.size()) {
      return std::to_string(first) + " .. " + std::to_string(walking.front()->walk_end);
    }
  }
  return "the threads' ranges";
}

// The threads' files are audited on as many cores as there are (each
// audit reads one file at a time, through a window of 2 MiB): the check
// reads 4.5 GB, mostly from the page cache, and is bound by the processor.
std::vector<ThreadAudit> audit_threads(const cPainter& graph, int thread_count) {
  // The valid paintings are listed once, by the first audit that needs them.
  ValidList valid_list;
  std::vector<ThreadAudit> audits;
  audits.reserve(static_cast<size_t>(thread_count));
  for (int a = 0; a < thread_count; ++a) audits.emplace_back(a);
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int a = next++; a < thread_count; a = next++) {
      audits[static_cast<size_t>(a)] = audit_thread(graph, a, thread_count, valid_list);
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < std::min(cores, static_cast<unsigned>(thread_count)); ++i) {
    helpers.emplace_back(work);
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return audits;
}

// How many of `values` (ascending) `other` (ascending) holds too, and the
// first of them.
std::pair<size_t, std::int64_t> shared(const std::vector<std::int64_t>& values,
                                       const std::vector<std::int64_t>& other) {
  std::vector<std::int64_t> both;
  std::set_intersection(values.begin(), values.end(), other.begin(), other.end(),
                        std::back_inserter(both));
  both.erase(std::unique(both.begin(), both.end()), both.end());
  return {both.size(), both.empty() ? 0 : both.front()};
}

// Two threads never owe the same painting, and no painting is recorded by
// two threads: each is a problem of the later thread's files.
void judge_shared_paintings(std::vector<ThreadAudit>& audits) {
  for (size_t i = 0; i < audits.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const auto [owed, first_owed] = shared(audits[i].owed, audits[j].owed);
      if (owed > 0) {
        audits[i].state_problems.add(
            0, "owes " + std::to_string(owed) + " valid paintings that thread " +
                   std::to_string(audits[j].a) +
                   " owes too (the first: " + std::to_string(first_owed) + "); give thread " +
                   std::to_string(audits[i].a) + " a current of " + std::to_string(audits[i].a) +
                   " plus a multiple of " + std::to_string(audits.size()));
      }
      const auto [twice, first_twice] =
          shared(audits[i].results.recorded, audits[j].results.recorded);
      if (twice > 0) {
        audits[i].results_problems.add(
            0, "records " + std::to_string(twice) + " valid paintings that " +
                   audits[j].results_problems.file() +
                   " records too (the first: " + std::to_string(first_twice) + ")");
      }
    }
  }
}

// The valid paintings due in all threads together, each once, and of them
// those recorded.
std::pair<size_t, size_t> due_and_recorded(const std::vector<ThreadAudit>& audits) {
  std::vector<std::int64_t> recorded;
  for (const ThreadAudit& audit : audits) {
    recorded.insert(recorded.end(), audit.due_recorded.begin(), audit.due_recorded.end());
  }
  // Due and not recorded: counted apart, as each thread's problems list them.
  size_t missing = 0;
  for (const ThreadAudit& audit : audits) missing += audit.due - audit.recorded;
  std::sort(recorded.begin(), recorded.end());
  recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
  return {recorded.size() + missing, recorded.size()};
}

std::string thread_line(const ThreadAudit& audit) {
  std::string line = "thread " + std::to_string(audit.a) + ": ";
  if (!audit.started) return line + "not started (none of its files is here)\n";
  line += std::to_string(audit.walk_begin) + " .. " + std::to_string(audit.walk_end);
  if (audit.ended) {
    line += ", ended: " + std::to_string(audit.due) + " valid paintings due, ";
  } else {
    line += ", at " + std::to_string(audit.reached) + ": " + std::to_string(audit.due) + " of " +
            std::to_string(audit.in_range) + " valid paintings due so far, ";
  }
  return line + std::to_string(audit.recorded) + " recorded, " + std::to_string(audit.repeats) +
         " repeats\n";
}

}  // namespace

int check_folder(const std::string& folder, int thread_count) {
  if (std::optional<FileError> error = change_working_folder(folder)) {
    report_failure(*error);
    return kExitFailure;
  }
  if (const std::optional<FileError> refused = share_working_folder()) {
    report_failure(*refused);
    return refused->code == FileErrorCode::kFolderInUse ? kExitFolderInUse : kExitFailure;
  }
  cPainter graph;
  graph.init_graph();
  std::vector<ThreadAudit> audits = audit_threads(graph, thread_count);
  judge_check_numbers(audits);
  judge_shared_paintings(audits);

  std::string report;
  size_t problems = 0;
  size_t files_with_problems = 0;
  size_t due = 0;
  size_t recorded = 0;
  size_t in_range = 0;
  bool any_started = false;
  bool all_ended = true;
  for (const ThreadAudit& audit : audits) {
    report += thread_line(audit);
    for (const ProblemList* list :
         {&audit.state_problems, &audit.results_problems, &audit.history_problems}) {
      problems += list->count();
      if (list->count() > 0) ++files_with_problems;
    }
    in_range += audit.in_range;
    any_started = any_started || audit.started;
    all_ended = all_ended && audit.ended;
  }
  for (const ThreadAudit& audit : audits) {
    for (const ProblemList* list :
         {&audit.state_problems, &audit.results_problems, &audit.history_problems}) {
      list->append_notes(report);
    }
  }
  for (const ThreadAudit& audit : audits) {
    for (const ProblemList* list :
         {&audit.state_problems, &audit.results_problems, &audit.history_problems}) {
      list->append_problems(report);
    }
  }
  std::tie(due, recorded) = due_and_recorded(audits);
  const std::string span = span_of(audits, thread_count);
  int exit_code = kExitSuccess;
  if (!any_started) {
    report += "PROBLEMS: no state files, results files or history logs here\n";
    exit_code = kExitFailure;
  } else if (problems > 0) {
    report += "PROBLEMS: " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
              " in " + std::to_string(files_with_problems) +
              (files_with_problems == 1 ? " file; " : " files; ") + std::to_string(recorded) +
              " of " + std::to_string(due) + " valid paintings due so far recorded\n";
    exit_code = kExitFailure;
  } else if (all_ended) {
    report += "complete: all " + std::to_string(due) + " valid paintings of " + span +
              " recorded; 0 problems\n";
  } else {
    report += "in progress: all " + std::to_string(due) +
              " valid paintings due so far recorded, of " + std::to_string(in_range) + " in " +
              span + "; 0 problems\n";
  }
  console_write(report);
  return failure_reported() ? kExitFailure : exit_code;
}
