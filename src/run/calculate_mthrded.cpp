// The driver: banner, eight painters, eight threads, joins, closing line.
#include "run/calculate_mthrded.h"

#include <array>
#include <optional>
#include <thread>
#include <vector>

#include "enumerate/calculate_thread.h"
#include "model/painter.h"
#include "sys/console.h"
#include "sys/folder_lock.h"
#include "sys/folder_sync.h"

namespace {

// The banner names this graph whatever a painter holds.
constexpr size_t kBannerGraph = 3;

}  // namespace

void calculate_mthrded() {
  console_write("\nbegin painting " + graph_names[kBannerGraph] + " graph \n");
  console_write("\npreparing " + std::to_string(kThreadCount) + " threads \n");
  std::array<cPainter, kThreadCount> painters;
  for (cPainter& painter : painters) painter.init_graph();
  std::vector<std::thread> threads;
  threads.reserve(kThreadCount);
  for (int i = 0; i < kThreadCount; ++i) {
    threads.emplace_back(
        [&painters, i] { calculate_thread(&painters[static_cast<size_t>(i)], i, kThreadCount); });
  }
  for (std::thread& thread : threads) thread.join();
  // The threads synced their files; a state file renamed into place is
  // there for good only once the folder is synced too.
  if (std::optional<FileError> error = sync_folder(".")) {
    error->file = working_folder_name().string();
    report_failure(*error);
  }
  console_write("\ncalculate_mthrded() ended \n");
}
