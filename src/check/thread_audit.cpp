// The thread's walk begins where its results file's first start began; how
// far it is comes from its last start's closing line or else its state
// file; the state file's position must be a save point the log holds.
#include "check/thread_audit.h"

#include <algorithm>
#include <optional>

#include "check/share_paintings.h"
#include "enumerate/calculate_thread.h"
#include "enumerate/combination_index.h"
#include "state/state_file.h"
#include "sys/file_names.h"
#include "sys/small_file.h"

namespace {

std::string decimal(std::int64_t value) { return std::to_string(value); }

// The line of the header of the last start whose range holds `index`; 0
// when none does.
size_t run_line_of(const ResultsAudit& results, std::int64_t index, int stride) {
  for (size_t i = results.runs.size(); i-- > 0;) {
    const ResultsRun& run = results.runs[i];
    if (index >= run.current && index < run.end &&
        (static_cast<std::uint64_t>(index) - static_cast<std::uint64_t>(run.current)) %
                static_cast<std::uint64_t>(stride) ==
            0) {
      return run.header_line;
    }
  }
  return 0;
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
    audit.state_problems.add(
        0, std::string(error->what()) + (error->reason.empty() ? "" : ": " + error->reason));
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

  // The walk and how far it is.
  if (!runs.empty()) {
    audit.walk_begin = runs.front().current;
  } else if (history.blocks > 0) {
    audit.walk_begin = history.first_position;
  } else {
    audit.walk_begin = state ? state->current_pos : a;
  }
  const auto effective_end = [period](std::int64_t end) { return end == 0 ? period : end; };
  if (state) {
    audit.walk_end = effective_end(state->end_pos);
  } else {
    audit.walk_end = runs.empty() ? period : runs.back().end;
  }
  audit.ended = !runs.empty() && runs.back().closed;
  if (audit.ended) {
    audit.reached = runs.back().end;
  } else {
    audit.reached = state ? state->current_pos : audit.walk_begin;
  }

  // The state file against the results file and the log.
  if (state) {
    const std::int64_t position = state->current_pos;
    const std::string position_text = "position " + decimal(position);
    if ((static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(audit.walk_begin)) %
            static_cast<std::uint64_t>(thread_count) !=
        0) {
      audit.state_problems.add(0, position_text + " is not on the walk from " +
                                      decimal(audit.walk_begin) + " that " +
                                      audit.results_problems.file() + " begins");
    }
    const bool as_last_start_found_it = !runs.empty() && runs.back().current == position;
    if (!as_last_start_found_it && !history.logged.holds(position) &&
        (!runs.empty() || history.blocks > 0)) {
      audit.state_problems.add(0, position_text + " is not a save point that " +
                                      audit.history_problems.file() + " holds");
    }
    if (!runs.empty() && runs.back().end != audit.walk_end) {
      audit.state_problems.add(0, "end " + decimal(audit.walk_end) + " is not the end " +
                                      decimal(runs.back().end) + " that the last start in " +
                                      audit.results_problems.file() + " declares (line " +
                                      std::to_string(runs.back().header_line) + ")");
    }
  }
  if (results.absent && history.blocks > 0) {
    audit.results_problems.add(0, "absent, though " + audit.history_problems.file() + " holds " +
                                      std::to_string(history.blocks) + " save points");
  }

  // Coverage: every valid painting of the walk below where the thread is.
  std::vector<std::int64_t> share = results.share;
  std::vector<std::uint32_t> records_of = results.records_of;
  if (results.share_remainder < 0) {
    const std::int64_t remainder =
        ((audit.walk_begin % thread_count) + thread_count) % thread_count;
    share = valid_paintings_of_share(graph, thread_count, static_cast<int>(remainder), valid_list);
    records_of.assign(share.size(), 0);
  }
  const std::int64_t from = std::max<std::int64_t>(audit.walk_begin, 0);
  const std::int64_t due_end = std::min(std::max(audit.reached, from), period);
  const std::int64_t range_end = std::min(std::max(audit.walk_end, from), period);
  for (size_t i = 0; i < share.size(); ++i) {
    if (records_of[i] > 1) audit.repeats += records_of[i] - 1;
    const std::int64_t index = share[i];
    if (index < from || index >= range_end) continue;
    ++audit.in_range;
    if (index >= due_end) continue;
    ++audit.due;
    if (records_of[i] > 0) {
      ++audit.recorded;
    } else {
      audit.results_problems.add(run_line_of(results, index, thread_count),
                                 "no record of valid painting " + decimal(index) + ", due below " +
                                     decimal(audit.reached));
    }
  }
  return audit;
}
