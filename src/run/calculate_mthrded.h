#pragma once
// Runs the whole calculation: one painter and one worker thread per share of
// the combination indices, all started together and all waited for; then
// syncs the working folder, so that every file the run finished or saved is
// durable.
#include <string>
#include <vector>

// Threads, painters and the stride between the indices of one thread.
inline constexpr int kThreadCount = 8;

// How the calculation ended.
struct CalculationEnd {
  // 0 after every thread ended its range (or failed, reported). The number
  // of the signal that asked for a stop (see enumerate/stop_request.h) when
  // a thread stopped before the end of its range: then there is no closing
  // line.
  int stop_signal = 0;
  // After a stop: the state files of the threads that could not save their
  // position (a file of theirs failed, reported), in thread order.
  std::vector<std::string> unsaved_state_files;
  // Standard output or standard error writes into one of the run's files:
  // nothing was written, and the run failed (reported where standard error
  // is not such a file).
  bool refused = false;
  // After every thread ended: how many stopped on a file problem of theirs
  // (reported), refused ones too.
  int failed_threads = 0;
};

// A stop asked for before the run began prints and writes nothing; so does a
// run refused for its console.
CalculationEnd calculate_mthrded();
