// Speed of the two walks of calculate_thread, in equivalent checks per second.
//
// Both walks run one thread (stride 8, as in a real run) over a window of its
// share that starts at the lowest valid painting, so the window holds a
// cluster of valid ones. "Items" are the indices the thread visits, checked
// one by one by the literal walk and jumped over by the fast one, so the
// items_per_second column compares the two directly.
//
// BM_FastWalk also reports `x_literal`: its rate divided by the rate that
// BM_LiteralWalk measured earlier in the same process (benchmarks run in the
// order they are registered). Run both together to get it; by hand, the ratio
// is items_per_second(BM_FastWalk/window:N) / items_per_second(BM_LiteralWalk).
// Goal: at least 10^5 on the large window.
//
// On the small window the fast walk's time is mostly the fixed cost of one
// thread run (opening the files, saving the state); the large window, about
// 1/11 of a share, spends it as a complete run does, on save points.
//
// Each benchmark works in a temporary folder with standard output sent to a
// file there (the walk prints a progress line at every save point); the
// folder is deleted at the end.
//   cmake -S . -B build-bench -DPAINTER_BENCHMARKS=ON -DBUILD_TESTING=OFF
//   cmake --build build-bench --target walk_benchmark -j2
//   build-bench/bench/walk_benchmark
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "enumerate/calculate_thread.h"
#include "enumerate/combination_check.h"
#include "enumerate/results_record.h"
#include "enumerate/valid_search.h"
#include "model/painter.h"
#include "run/calculate_mthrded.h"
#include "state/state_file.h"
#include "sys/console.h"

namespace {

constexpr const char* kConsoleFile = "console.txt";

// Iterations of the small window (about 0.4 s of the literal walk; it crosses
// one save point) and of the large one.
constexpr std::int64_t kSmallWindow = std::int64_t{1} << 22;
constexpr std::int64_t kLargeWindow = std::int64_t{1} << 40;

std::runtime_error system_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// A fresh temporary folder, made the working directory, with standard output
// sent to a file in it. All three are undone at the end.
class ScratchFolder {
 public:
  ScratchFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "painter-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw system_error("cannot create " + pattern);
    path_ = pattern;
    std::filesystem::current_path(path_);
    std::cout.flush();
    std::fflush(stdout);
    saved_stdout_ = ::dup(STDOUT_FILENO);
    // O_APPEND: after `clear` empties the file, writes start again at its head.
    const int console = ::open(kConsoleFile, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (saved_stdout_ < 0 || console < 0) throw system_error("cannot redirect the console");
    ::dup2(console, STDOUT_FILENO);
    ::close(console);
  }

  ~ScratchFolder() {
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved_stdout_, STDOUT_FILENO);
    ::close(saved_stdout_);
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Deletes everything the last run wrote.
  void clear() {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      if (entry.path().filename() != kConsoleFile) std::filesystem::remove_all(entry.path());
    }
    if (::ftruncate(STDOUT_FILENO, 0) != 0) throw system_error("cannot empty the console file");
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
  int saved_stdout_ = -1;
};

// Indices first, first + stride, ... below end: the share of thread `thread`
// in a run with the usual stride.
struct Window {
  int thread = 0;
  std::int64_t first = 0;
  std::int64_t end = 0;
};

// `iterations` indices of a share, from the lowest valid painting on.
Window window_from_first_valid(std::int64_t iterations) {
  cPainter painter;
  painter.init_graph();
  const std::int64_t first = ValidSearch(painter).next_valid(0).value();
  return Window{static_cast<int>(first % kThreadCount), first, first + iterations * kThreadCount};
}

// Valid-painting records in the results file of thread `thread`.
std::int64_t count_records(int thread) {
  cPainter painter;
  painter.init_graph();
  std::ifstream in("results" + std::to_string(thread + 1) + ".txt");
  const LineShape record = record_shape(painter);
  std::int64_t records = 0;
  for (std::string line; std::getline(in, line);) {
    records += record.match(line) == TextMatch::kWhole ? 1 : 0;
  }
  return records;
}

// The literal walk's rate, for the fast walk's ratio; 0 until measured.
double literal_checks_per_second = 0;

// Runs calculate_thread over a fresh window once per benchmark iteration and
// returns the checks per second of the timed part.
double run_walk(benchmark::State& state, bool skip_invalid) {
  const std::int64_t iterations = state.range(0);
  const Window window = window_from_first_valid(iterations);
  const WalkSettings settings{kSavePeriod, skip_invalid, kFlushBytes};
  ScratchFolder folder;
  std::chrono::duration<double> walking{0};
  for (auto _ : state) {
    state.PauseTiming();
    folder.clear();
    clear_failures();
    combination_count = 0;
    const std::string state_file = "current" + std::to_string(window.thread) + ".ini";
    std::ofstream out(state_file);
    if (!(out << format_state_text({window.first, window.first, window.end}) << std::flush)) {
      state.ResumeTiming();
      state.SkipWithError(("cannot write " + state_file).c_str());
      break;
    }
    auto painter = std::make_unique<cPainter>();
    painter->init_graph();
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    calculate_thread(painter.get(), window.thread, kThreadCount, settings);
    walking += std::chrono::steady_clock::now() - start;
  }
  if (failure_reported() && !state.error_occurred()) {
    state.SkipWithError("the walk reported a failure (see stderr)");
  }
  state.SetItemsProcessed(state.iterations() * iterations);
  // Records of the last run: both walks must find the same ones in a window.
  state.counters["records"] = static_cast<double>(count_records(window.thread));
  return walking.count() > 0
             ? static_cast<double>(state.iterations() * iterations) / walking.count()
             : 0;
}

void BM_LiteralWalk(benchmark::State& state) { literal_checks_per_second = run_walk(state, false); }

void BM_FastWalk(benchmark::State& state) {
  const double checks_per_second = run_walk(state, true);
  if (literal_checks_per_second > 0) {
    state.counters["x_literal"] = checks_per_second / literal_checks_per_second;
  }
}

BENCHMARK(BM_LiteralWalk)
    ->ArgName("window")
    ->Arg(kSmallWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FastWalk)
    ->ArgName("window")
    ->Arg(kSmallWindow)
    ->Arg(kLargeWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
