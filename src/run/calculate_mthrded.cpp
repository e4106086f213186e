// The driver: banner, eight painters, eight threads, joins, closing line
// unless a thread stopped on a stop request.
#include "run/calculate_mthrded.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "enumerate/calculate_thread.h"
#include "enumerate/results_record.h"
#include "enumerate/stop_request.h"
#include "enumerate/valid_search.h"
#include "model/painter.h"
#include "sys/console.h"
#include "sys/distinct_files.h"
#include "sys/file_names.h"
#include "sys/folder_lock.h"
#include "sys/folder_sync.h"

namespace {

// Three names a thread, the state file's last.
constexpr size_t kNamesPerThread = 3;

// The names of the run's files, kNamesPerThread a thread, in thread order.
std::vector<std::string> run_file_names() {
  std::vector<std::string> names;
  for (int i = 0; i < kThreadCount; ++i) {
    names.push_back(results_file_name(i));
    names.push_back(history_log_name(kHistoryLogPrefix, i));
    names.push_back(state_file_name(kStateFilePrefix, i));
  }
  return names;
}

// A refusal of a state file's name is a bad state file, for the reason the
// refusal gives.
FileError refusal_of(size_t name, FileError error) {
  if (name % kNamesPerThread != kNamesPerThread - 1) return error;
  return error.as_reason_of(FileErrorCode::kBadStateFile);
}

// Standard output or standard error writing into one of the run's files
// would put console text among its records, or among its blocks: the whole
// run is refused before anything is written. Each such name is reported,
// unless standard error is one of them: then nothing is written at all, and
// the exit code alone tells. True when the run is refused.
bool console_into_run_files(const std::vector<std::string>& names) {
  const ConsoleFiles console = console_files(names);
  if (console.names.empty()) return false;
  if (console.standard_error_among) return true;
  for (const size_t n : console.names) {
    report_failure(refusal_of(n, FileError{names[n], FileErrorCode::kSameAsConsole, ""}));
  }
  return true;
}

// Which threads share a file with another name of the run or with the
// console (see shared_files): each such name is reported, and its thread
// must touch nothing, as must the thread of the other name.
std::array<bool, kThreadCount> threads_on_shared_files(const std::vector<std::string>& names) {
  const std::vector<std::optional<FileError>> refusals = shared_files(names);
  std::array<bool, kThreadCount> refused{};
  for (size_t n = 0; n < names.size(); ++n) {
    if (!refusals[n]) continue;
    report_failure(refusal_of(n, *refusals[n]));
    refused[n / kNamesPerThread] = true;
  }
  return refused;
}

}  // namespace

CalculationEnd calculate_mthrded() {
  const std::vector<std::string> names = run_file_names();
  if (console_into_run_files(names)) {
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
  const std::array<bool, kThreadCount> refused = threads_on_shared_files(names);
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
