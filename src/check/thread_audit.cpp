// The thread's walk begins where its results file's first start began; how
// far it is comes from its last start's closing line or else its state
// file; the state file's position must be a save point the log holds.
#include "check/thread_audit.h"

#include <algorithm>
#include <optional>

#include "check/share_paintings.h"
#include "enumerate/calculate_thread.h"
#include "enumerate/combination_index.h"
#include "enumerate/due_walk.h"
#include "state/state_file.h"
#include "sys/file_names.h"
#include "sys/small_file.h"

namespace {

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

// A header's start and a log run's first block name the same positions.
bool starts_alike(const ResultsRun& header, const LoggedRun& run) {
  return header.begin == run.begin && header.current == run.first && header.end == run.end;
}

// The starts in the results file against those in the log: each start that
// walked wrote a header, then its first block, so the log's runs and the
// file's headers pair up, the latest with the latest. A header without a
// block is a start killed before its first save point: the next start has
// its positions, or it was the last. A run older than the file's first
// header lost its header with the file (deleted, put back, cut): noted,
// since the records it owes are counted all the same. Anything else only an
// edit or a lost file explains. Returns, for each run of the log, whether
// its start ended its range.
std::vector<bool> match_starts(ThreadAudit& audit, const std::vector<ResultsRun>& headers,
                               const HistoryAudit& history) {
  const std::vector<LoggedRun>& runs = history.runs;
  std::vector<bool> ended(runs.size(), false);
  std::vector<bool> header_matched(headers.size(), false);
  std::vector<std::optional<size_t>> header_of(runs.size());
  size_t below = headers.size();  // headers below this one are left to match
  for (size_t r = runs.size(); r-- > 0;) {
    for (size_t h = below; h-- > 0;) {
      if (headers[h].checks_nothing() || !starts_alike(headers[h], runs[r])) continue;
      header_of[r] = h;
      header_matched[h] = true;
      ended[r] = headers[h].closed;
      below = h;
      break;
    }
  }
  // The first header that walked, and the run it began.
  std::optional<size_t> first_header;
  for (size_t h = 0; h < headers.size() && !first_header; ++h) {
    if (!headers[h].checks_nothing()) first_header = h;
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    if (header_of[r]) continue;
    const std::string start = "the start at position " + std::to_string(runs[r].first) +
                              " (begin " + std::to_string(runs[r].begin) + ", end " +
                              std::to_string(runs[r].end) + ") has no header in " +
                              audit.results_problems.file();
    const bool file_begun_later =
        first_header &&
        std::any_of(header_of.begin() + static_cast<std::ptrdiff_t>(r), header_of.end(),
                    [&](const std::optional<size_t>& h) { return h == first_header; });
    if (file_begun_later) {
      audit.history_problems.add_note(history.run_lines[r],
                                      start +
                                          ", which begins with a later start (a file "
                                          "deleted, put back or cut)");
    } else {
      audit.history_problems.add(history.run_lines[r], start);
    }
  }
  for (size_t h = 0; h < headers.size(); ++h) {
    const ResultsRun& header = headers[h];
    if (header_matched[h] || header.checks_nothing() || h + 1 == headers.size()) continue;
    const ResultsRun& after = headers[h + 1];
    if (header.begin == after.begin && header.current == after.current && header.end == after.end) {
      continue;
    }
    audit.results_problems.add(header.header_line, "the start at position " +
                                                       std::to_string(header.current) +
                                                       " begins no run of save points in " +
                                                       audit.history_problems.file());
  }
  return ended;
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
  audit.results = audit_results(audit.results_problems.file(), graph, a, thread_count, valid_list,
                                audit.results_problems);
  const HistoryAudit history =
      audit_history(audit.history_problems.file(), a, step, audit.history_problems);
  const ResultsAudit& results = audit.results;
  const std::vector<ResultsRun>& runs = results.runs;
  audit.started = state || !state_readable || !results.absent || !history.absent;
  if (!audit.started) return audit;

  // Where the thread is: the state file's position, or where the log
  // shows it last; the log's runs say what it walked.
  const std::vector<LoggedRun>& logged = history.runs;
  std::int64_t position = a;
  if (state) {
    position = state->current_pos;
  } else if (!logged.empty()) {
    position = logged.back().last;
  } else if (!runs.empty()) {
    position = runs.back().current;
  }
  // The walk and how far it is.
  if (!logged.empty()) {
    audit.walk_begin = logged.front().first;
  } else if (!runs.empty()) {
    audit.walk_begin = runs.front().current;
  } else {
    audit.walk_begin = position;
  }
  const auto effective_end = [period](std::int64_t end) { return end == 0 ? period : end; };
  if (state) {
    audit.walk_end = effective_end(state->end_pos);
  } else {
    audit.walk_end = runs.empty() ? period : runs.back().end;
  }
  // The starts of the results file against the log's runs, unless either
  // file is gone (said below, or a start set by hand).
  std::vector<bool> ended;
  if (!results.absent && !history.absent) ended = match_starts(audit, runs, history);
  // The last start ended its range, and, when there is a log, its last run
  // did.
  audit.ended =
      !runs.empty() && runs.back().closed && (logged.empty() || (!ended.empty() && ended.back()));
  if (audit.ended) {
    audit.reached = logged.empty() ? runs.back().end : logged.back().end;
  } else {
    audit.reached = position;
  }
  const DueWalk due = due_walk(logged, ended, position, audit.reached, thread_count, step, period);

  // The state file against the log and the results file.
  // A state file set by hand over an empty range (an idle thread) starts
  // nothing, and is not noted.
  if (state && !due.promised && position < audit.walk_end) {
    audit.state_problems.add_note(0, "start set by hand at " + std::to_string(position) +
                                         ": no save point of " + audit.history_problems.file() +
                                         " is there, so nothing below it is due but what " +
                                         "the log shows walked");
  } else if (state && due.holder &&
             (due.holder->begin != state->begin_pos || due.holder->end != state->end_pos)) {
    audit.state_problems.add(0, "begin " + std::to_string(state->begin_pos) + " and end " +
                                    std::to_string(state->end_pos) + " are not the begin " +
                                    std::to_string(due.holder->begin) + " and end " +
                                    std::to_string(due.holder->end) + " of the save point " +
                                    std::to_string(position) + " that " +
                                    audit.history_problems.file() + " holds");
  }
  if (results.absent && history.blocks > 0) {
    audit.results_problems.add(0, "absent, though " + audit.history_problems.file() + " holds " +
                                      std::to_string(history.blocks) + " save points");
  }

  // Coverage: every valid painting of the walk that is due.
  std::vector<std::int64_t> share = results.share;
  std::vector<std::uint32_t> records_of = results.records_of;
  const int remainder = static_cast<int>(walk_remainder(position, thread_count));
  if (results.share_remainder != remainder) {
    share = valid_paintings_of_share(graph, thread_count, remainder, valid_list);
    records_of.assign(share.size(), 0);
  }
  const std::int64_t from = std::max<std::int64_t>(audit.walk_begin, 0);
  const std::int64_t range_end = std::min(std::max(audit.walk_end, from), period);
  for (size_t i = 0; i < share.size(); ++i) {
    if (records_of[i] > 1) audit.repeats += records_of[i] - 1;
    const std::int64_t index = share[i];
    const bool is_due = due.contains(index);
    if ((index < from || index >= range_end) && !is_due) continue;
    ++audit.in_range;
    if (!is_due) continue;
    ++audit.due;
    if (records_of[i] > 0) {
      ++audit.recorded;
    } else {
      audit.results_problems.add(run_line_of(results, index, thread_count),
                                 "no record of valid painting " + std::to_string(index) +
                                     ", due below " + std::to_string(audit.reached));
    }
  }
  return audit;
}
