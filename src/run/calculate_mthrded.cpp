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
#include "sys/folder_lock.h"
#include "sys/folder_sync.h"

CalculationEnd calculate_mthrded() {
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
  std::array<ThreadEnd, kThreadCount> ends{};
  // The threads walk the same graph: its valid paintings are listed once.
  ValidList valid_list;
  WalkSettings settings;
  settings.valid_list = &valid_list;
  std::vector<std::thread> threads;
  threads.reserve(kThreadCount);
  for (int i = 0; i < kThreadCount; ++i) {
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
    return {};
  }
  CalculationEnd stopped{stop_requested(), {}};
  for (int i = 0; i < kThreadCount; ++i) {
    const auto at = static_cast<size_t>(i);
    if (ends[at] == ThreadEnd::kFailed || ends[at] == ThreadEnd::kStoppedUnsaved) {
      stopped.unsaved_state_files.push_back(painters[at].state_file_name(i));
    }
  }
  return stopped;
}
