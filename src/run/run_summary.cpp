// The run's summary line after file problems.
#include "run/run_summary.h"

#include <string>

// Builds the summary line, with singular wording only when failed is 1; failed 3 of threads 8
// gives "3 of the 8 threads … their state files allow".
std::string failed_threads_line(int failed, int threads) {
  return "painter: " + std::to_string(failed) + " of the " + std::to_string(threads) +
         " threads stopped on a file problem reported above; " +
         (failed == 1 ? "its state file allows" : "their state files allow") +
         " a resume: fix it and start again in this folder\n";
}
