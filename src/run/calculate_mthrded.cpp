// The driver: banner, eight painters, eight threads, joins, closing line.
#include "run/calculate_mthrded.h"

#include <array>
#include <cerrno>
#include <thread>
#include <vector>

#include "enumerate/calculate_thread.h"
#include "io/console.h"
#include "io/error_text.h"
#include "io/folder_sync.h"
#include "model/painter.h"
#include "run/folder_lock.h"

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
  if (!sync_folder(".")) {
    report_failure(working_folder_name().string(), "cannot save", error_text(errno));
  }
  console_write("\ncalculate_mthrded() ended \n");
}
