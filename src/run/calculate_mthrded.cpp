// The driver: banner, eight painters, eight threads, joins, closing line
// unless a thread stopped on a stop request.
#include "run/calculate_mthrded.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "enumerate/calculate_thread.h"
#include "enumerate/combination_index.h"
#include "enumerate/results_record.h"
#include "enumerate/stop_request.h"
#include "enumerate/valid_search.h"
#include "model/painter.h"
#include "state/state_file.h"
#include "sys/console.h"
#include "sys/distinct_files.h"
#include "sys/file_names.h"
#include "sys/folder_lock.h"
#include "sys/folder_sync.h"
#include "sys/small_file.h"

namespace {

// Whose one of the run's file names is.
struct NameOwner {
  size_t thread;
  bool state_file;  // a refusal of the name is a bad state file
};

// The names of the run's files in thread order, and in `owners` whose each
// one is.
std::vector<std::string> run_file_names(std::vector<NameOwner>& owners) {
  std::vector<std::string> names;
  for (int i = 0; i < kThreadCount; ++i) {
    names.push_back(results_file_name(i));
    names.push_back(history_log_name(kHistoryLogPrefix, i));
    names.push_back(state_file_name(kStateFilePrefix, i));
    const auto thread = static_cast<size_t>(i);
    owners.insert(owners.end(), {{thread, false}, {thread, false}, {thread, true}});
  }
  return names;
}

// A refusal of a state file's name is a bad state file, for the reason the
// refusal gives.
FileError refusal_of(const NameOwner& owner, FileError error) {
  if (!owner.state_file) return error;
  return error.as_reason_of(FileErrorCode::kBadStateFile);
}

// Standard output or standard error writing into one of the run's files
// would put console text among its records, or among its blocks: the whole
// run is refused before anything is written. Each such name is reported,
// unless standard error is one of them: then nothing is written at all, and
// the exit code alone tells. True when the run is refused.
bool console_into_run_files(const std::vector<std::string>& names,
                            const std::vector<NameOwner>& owners) {
  const ConsoleFiles console = console_files(names);
  if (console.names.empty()) return false;
  if (console.standard_error_among) return true;
  for (const size_t n : console.names) {
    report_failure(refusal_of(owners[n], FileError{names[n], FileErrorCode::kSameAsConsole, ""}));
  }
  return true;
}

// Which threads share a file with another name of the run or with the
// console (see shared_files): each such name is reported, and its thread
// must touch nothing, as must the thread of the other name.
std::array<bool, kThreadCount> threads_on_shared_files(const std::vector<std::string>& names,
                                                       const std::vector<NameOwner>& owners) {
  const std::vector<std::optional<FileError>> refusals = shared_files(names);
  std::array<bool, kThreadCount> refused{};
  for (size_t n = 0; n < names.size(); ++n) {
    if (!refusals[n]) continue;
    report_failure(refusal_of(owners[n], *refusals[n]));
    refused[owners[n].thread] = true;
  }
  return refused;
}

// Two threads must not walk the same indices: a thread whose stretch (from
// its state file's current to its end, every kThreadCount-th index) shares
// one with a lower thread's is refused like a bad state file, before any
// thread touches a file. A state file that cannot be read is left to its
// thread to report.
void refuse_shared_walks(std::array<bool, kThreadCount>& refused) {
  struct Stretch {
    std::int64_t from;
    std::int64_t to;
  };
  std::array<std::optional<Stretch>, kThreadCount> stretches;
  for (int i = 0; i < kThreadCount; ++i) {
    const auto at = static_cast<size_t>(i);
    if (refused[at]) continue;
    std::optional<StatePositions> state;
    SmallFile file;
    if (read_state_file(file, state_file_name(kStateFilePrefix, i), state)) continue;
    const Stretch stretch =
        state ? Stretch{state->current_pos, state->end_pos != 0 ? state->end_pos : kLastPosition}
              : Stretch{i, kLastPosition};
    for (int j = 0; j < i && !refused[at]; ++j) {
      const std::optional<Stretch>& lower = stretches[static_cast<size_t>(j)];
      if (!lower ||
          walk_remainder(lower->from, kThreadCount) != walk_remainder(stretch.from, kThreadCount)) {
        continue;
      }
      const std::int64_t from = std::max(lower->from, stretch.from);
      const std::int64_t to = std::min(lower->to, stretch.to);
      if (from >= to) continue;
      report_failure(FileError{
          state_file_name(kStateFilePrefix, i), FileErrorCode::kBadStateFile,
          "shares indices with " + state_file_name(kStateFilePrefix, j) + " (both walk " +
              std::to_string(from) + ", " + std::to_string(from + kThreadCount) + ", ... below " +
              std::to_string(to) + "); give thread " + std::to_string(i) + " a current of " +
              std::to_string(i) + " plus a multiple of " + std::to_string(kThreadCount)});
      refused[at] = true;
    }
    if (!refused[at]) stretches[at] = stretch;
  }
}

}  // namespace

CalculationEnd calculate_mthrded() {
  std::vector<NameOwner> owners;
  const std::vector<std::string> names = run_file_names(owners);
  if (console_into_run_files(names, owners)) {
    return {.stop_signal = 0, .unsaved_state_files = {}, .refused = true};
  }
  if (const int stop_signal = stop_requested(); stop_signal != 0) return {stop_signal, {}};
  // The banner names the built-in graph whatever a painter holds; each of
  // its lines follows an empty one.
  for (const std::string& line :
       {banner_line(graph_names[kGrawitaHedra]), thread_count_line(kThreadCount)}) {
    std::string text(1, '\n');
    text += line;
    console_write(text);
  }
  std::array<cPainter, kThreadCount> painters;
  for (cPainter& painter : painters) painter.init_graph();
  // Before any thread touches a file; the console is looked at again, as a
  // name may lead elsewhere by now.
  std::array<bool, kThreadCount> refused = threads_on_shared_files(names, owners);
  refuse_shared_walks(refused);
  std::array<ThreadEnd, kThreadCount> ends{};
  // The threads walk the same graph: its valid paintings are listed once.
  ValidList valid_list;
  WalkSettings settings;
  settings.valid_list = &valid_list;
  std::vector<std::thread> threads;
  threads.reserve(kThreadCount);
  for (int i = 0; i < kThreadCount; ++i) {
    if (refused[static_cast<size_t>(i)]) {
      ends[static_cast<size_t>(i)] = ThreadEnd::kFailed;
      continue;
    }
    threads.emplace_back([&painters, &ends, &settings, i] {
      const auto at = static_cast<size_t>(i);
      ends[at] = calculate_thread(&painters[at], i, kThreadCount, settings);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The threads synced their files; a state file renamed into place is
  // there for good only once the folder is synced too.
  if (std::optional<FileError> error = sync_folder(".")) {
    error->file = working_folder_name().string();
    report_failure(*error);
  }
  // A signal that came after every thread had ended its range stopped
  // nothing: the calculation ended.
  if (std::none_of(ends.begin(), ends.end(), [](ThreadEnd end) {
        return end == ThreadEnd::kStopped || end == ThreadEnd::kStoppedUnsaved;
      })) {
    console_write(kClosingLines);
    CalculationEnd ended;
    ended.failed_threads =
        static_cast<int>(std::count(ends.begin(), ends.end(), ThreadEnd::kFailed));
    return ended;
  }
  CalculationEnd stopped{stop_requested(), {}};
  for (int i = 0; i < kThreadCount; ++i) {
    const auto at = static_cast<size_t>(i);
    // A thread whose save failed midway and that went on, or ended its
    // range, before the stop left an older position in its state file too.
    if (ends[at] == ThreadEnd::kFailed || ends[at] == ThreadEnd::kStoppedUnsaved ||
        !painters[at].files.position_saved()) {
      stopped.unsaved_state_files.push_back(painters[at].state_file_name(i));
    }
  }
  return stopped;
}
