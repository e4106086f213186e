// The thread's files read as a start reads them (due_walk), and judged:
// its walk begins where its first start began; how far it is comes from its
// last start's closing line or else its state file.
#include "check/thread_audit.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "check/share_paintings.h"
#include "enumerate/calculate_thread.h"
#include "enumerate/combination_index.h"
#include "enumerate/due_walk.h"
#include "state/state_file.h"
#include "sys/file_names.h"
#include "sys/small_file.h"

namespace {

// Stretches of indices below period / kSearchedSpanDivisor in all are
// searched for their valid paintings rather than listing the period's.
constexpr std::int64_t kSearchedSpanDivisor = 64;

// The line of the header of the last start whose range holds `index`; 0
// when none does.
size_t run_line_of(const ResultsAudit& results, std::int64_t index, int stride) {
  for (size_t i = results.runs.size(); i-- > 0;) {
    const ResultsRun& run = results.runs[i];
    if (index >= run.current && index < run.end && on_walk(index, run.current, stride)) {
      return run.header_line;
    }
  }
  return 0;
}

// The starts in the results file against those in the log's runs, as a
// start pairs them (pair_starts). A run without a header, or a header that
// walked without a run, is what a results file or a log cut, put back or
// deleted leaves (the records each owes are counted all the same): noted.
void note_unpaired_starts(ThreadAudit& audit, const std::vector<ResultsRun>& headers,
                          const HistoryAudit& history, const PairedStarts& paired) {
  const std::vector<LoggedRun>& runs = history.runs;
  std::vector<bool> header_paired(headers.size(), false);
  for (const std::optional<size_t>& start : paired.start_of_run) {
    if (start) header_paired[*start] = true;
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    if (paired.start_of_run[r]) continue;
    audit.history_problems.add_note(history.run_lines[r],
                                    "the start at position " + std::to_string(runs[r].first) +
                                        " (begin " + std::to_string(runs[r].begin) + ", end " +
                                        std::to_string(runs[r].end) + ") has no header in " +
                                        audit.results_problems.file() +
                                        " (a file cut, put back or deleted)");
  }
  for (size_t h = 0; h < headers.size(); ++h) {
    const ResultsRun& header = headers[h];
    if (header_paired[h] || header.checks_nothing() || h + 1 == headers.size()) continue;
    const ResultsRun& after = headers[h + 1];
    // Killed before its first save point: the next start has its positions.
    if (header.begin == after.begin && header.current == after.current && header.end == after.end) {
      continue;
    }
    audit.results_problems.add_note(header.header_line, "the start at position " +
                                                            std::to_string(header.current) +
                                                            " begins no run of save points in " +
                                                            audit.history_problems.file() +
                                                            " (a file cut, put back or deleted)");
  }
}

// The valid paintings of the walk of `remainder` that lie in any of
// `stretches`, ascending, each once. Stretches small beside the period are
// searched; otherwise the walk's share of the list of all valid paintings is
// taken (listed once for all the threads' audits), which costs less.
std::vector<std::int64_t> valid_paintings_in(const cPainter& graph, int stride, int remainder,
                                             const std::vector<IndexStretch>& stretches,
                                             ValidList& valid_list) {
  const std::int64_t period = digit_powers(graph).back();
  std::vector<IndexStretch> parts;
  std::int64_t span = 0;
  for (const IndexStretch& stretch : stretches) {
    const std::int64_t first = std::max<std::int64_t>(stretch.from, 0);
    const std::int64_t to = std::min(stretch.to, period);
    if (first >= to) continue;
    parts.push_back({first, to});
    span += to - first;
  }
  std::vector<std::int64_t> found;
  const auto within = [&](std::int64_t index) {
    return std::any_of(parts.begin(), parts.end(), [index](const IndexStretch& part) {
      return index >= part.from && index < part.to;
    });
  };
  if (span >= period / kSearchedSpanDivisor) {
    for (const std::int64_t index :
         valid_paintings_of_share(graph, stride, remainder, valid_list)) {
      if (within(index)) found.push_back(index);
    }
    return found;
  }
  ValidSearch search(graph);
  for (const IndexStretch& part : parts) {
    for (std::int64_t at = part.from;;) {
      const std::optional<std::int64_t> valid = search.next_valid(at);
      if (!valid || *valid >= part.to) break;
      if (walk_remainder(*valid, stride) == remainder) found.push_back(*valid);
      at = *valid + 1;
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace

ThreadAudit::ThreadAudit(int thread_index)
    : a(thread_index),
      state_problems(state_file_name(kStateFilePrefix, thread_index)),
      results_problems(results_file_name(thread_index)),
      history_problems(history_log_name(kHistoryLogPrefix, thread_index)) {}

ThreadAudit audit_thread(const cPainter& graph, int a, int thread_count, ValidList& valid_list) {
  ThreadAudit audit(a);
  const std::int64_t period = digit_powers(graph).back();
  const std::int64_t step = kSavePeriod * thread_count;

  std::optional<StatePositions> state;
  bool state_readable = true;
  // Read as a start reads it; the file's lock is let go at once.
  SmallFile state_file;
  if (std::optional<FileError> error =
          read_state_file(state_file, audit.state_problems.file(), state)) {
    audit.state_problems.add(0, error->text());
    state_readable = false;
  }
  audit.results =
      audit_results(audit.results_problems.file(), graph, a, thread_count, audit.results_problems);
  const HistoryAudit history =
      audit_history(audit.history_problems.file(), a, step, audit.history_problems);
  const ResultsAudit& results = audit.results;
  const std::vector<ResultsRun>& runs = results.runs;
  audit.started = state || !state_readable || !results.absent || !history.absent;
  if (!audit.started) return audit;

  // The folder as a start reads it: no state file is a start from a.
  const auto effective_end = [period](std::int64_t end) { return end == 0 ? period : end; };
  ThreadFolder folder;
  folder.begin = state ? state->begin_pos : a;
  folder.position = state ? state->current_pos : a;
  folder.end = state ? effective_end(state->end_pos) : period;
  folder.runs = history.runs;
  std::vector<RecordedStart> starts;
  starts.reserve(runs.size());
  for (const ResultsRun& run : runs) {
    starts.push_back({run.begin, run.current, run.end, run.closed});
  }
  const PairedStarts paired = pair_starts(folder.runs, starts);
  folder.ended = paired.ended;
  folder.starts = starts;
  if (!results.absent && !history.absent) note_unpaired_starts(audit, runs, history, paired);
  const std::vector<LoggedRun>& logged = history.runs;

  // The walk, for the thread's line: from its first start to its end.
  if (!logged.empty() && !runs.empty()) {
    audit.walk_begin = std::min(logged.front().first, runs.front().current);
  } else if (!logged.empty()) {
    audit.walk_begin = logged.front().first;
  } else if (!runs.empty()) {
    audit.walk_begin = runs.front().current;
  } else {
    audit.walk_begin = folder.position;
  }
  audit.walk_end = state || runs.empty() ? folder.end : runs.back().end;
  // The last start ended its range, the state file is that start's (its
  // end, and a position on its walk), and, when there is a log, its last
  // run was that start's too.
  // A state at or past its end has nothing left to walk.
  const ResultsRun* last = runs.empty() ? nullptr : &runs.back();
  audit.ended = (state && folder.position >= folder.end) ||
                (last != nullptr && last->closed &&
                 (logged.empty() || (paired.start_of_run.back() == runs.size() - 1)) &&
                 (!state || (last->end == folder.end &&
                             on_walk(folder.position, last->current, thread_count) &&
                             folder.position >= last->current)));
  audit.reached = audit.ended ? std::max(folder.end, folder.position) : folder.position;
  folder.reached = audit.reached;
  const DueWalk due = due_walk(folder, thread_count, step, period);

  // The state file against the log and the results file.
  // A state file set by hand over an empty range (an idle thread) starts
  // nothing, and is not noted.
  if (state && !due.promised && folder.position < folder.end) {
    audit.state_problems.add_note(0, "start set by hand at " + std::to_string(folder.position) +
                                         ": nothing in the folder explains it, so nothing below " +
                                         "it is due but what " + audit.history_problems.file() +
                                         " shows walked");
  } else if (state && due.holder && due.holder->begin != state->begin_pos) {
    audit.state_problems.add(0, "begin " + std::to_string(state->begin_pos) + " and end " +
                                    std::to_string(state->end_pos) + " are not the begin " +
                                    std::to_string(due.holder->begin) + " and end " +
                                    std::to_string(due.holder->end) + " of the save point " +
                                    std::to_string(folder.position) + " that " +
                                    audit.history_problems.file() + " holds");
  }
  // The records it owed, if any, are listed missing below.
  if (results.absent && history.blocks > 0) {
    audit.results_problems.add_note(0, "absent, though " + audit.history_problems.file() +
                                           " holds " + std::to_string(history.blocks) +
                                           " save points");
  }

  // Coverage: every valid painting due, on each walk that has some; and the
  // thread's own walk over its range, for the figures.
  const std::vector<std::int64_t>& recorded = results.recorded;
  for (size_t i = 1; i < recorded.size(); ++i) {
    if (recorded[i] == recorded[i - 1]) ++audit.repeats;
  }
  std::vector<std::int64_t> remainders{walk_remainder(folder.position, thread_count)};
  for (const IndexStretch& stretch : due.stretches) {
    remainders.push_back(walk_remainder(stretch.from, thread_count));
  }
  std::sort(remainders.begin(), remainders.end());
  remainders.erase(std::unique(remainders.begin(), remainders.end()), remainders.end());
  const std::int64_t own = walk_remainder(folder.position, thread_count);
  const std::int64_t from = std::max<std::int64_t>(audit.walk_begin, 0);
  const std::int64_t range_end = std::min(std::max(audit.walk_end, from), period);
  const std::int64_t ahead_from = std::max<std::int64_t>(audit.reached, 0);
  const std::int64_t ahead_to = std::min(folder.end, period);
  for (const std::int64_t remainder : remainders) {
    // The stretches of this walk the audit looks at, and the valid
    // paintings in them.
    std::vector<IndexStretch> looked_at;
    for (const IndexStretch& stretch : due.stretches) {
      if (walk_remainder(stretch.from, thread_count) == remainder) looked_at.push_back(stretch);
    }
    if (remainder == own) {
      looked_at.push_back({from, range_end});
      looked_at.push_back({ahead_from, ahead_to});
    }
    for (const std::int64_t index : valid_paintings_in(
             graph, thread_count, static_cast<int>(remainder), looked_at, valid_list)) {
      const bool is_due = due.contains(index, thread_count);
      const bool ahead = remainder == own && index >= ahead_from && index < ahead_to;
      if (ahead || is_due) audit.owed.push_back(index);
      const bool in_walk = remainder == own && index >= from && index < range_end;
      if (!in_walk && !is_due) continue;
      ++audit.in_range;
      if (!is_due) continue;
      ++audit.due;
      if (std::binary_search(recorded.begin(), recorded.end(), index)) {
        ++audit.recorded;
        audit.due_recorded.push_back(index);
      } else {
        audit.results_problems.add(run_line_of(results, index, thread_count),
                                   "no record of valid painting " + std::to_string(index) +
                                       ", due below " + std::to_string(audit.reached));
      }
    }
  }
  std::sort(audit.owed.begin(), audit.owed.end());
  std::sort(audit.due_recorded.begin(), audit.due_recorded.end());
  return audit;
}
