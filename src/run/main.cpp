// Runs the calculation once, unless the command line asks for something else
// (see command_line.h). The exit code is 0 after a complete run, 1 when any
// file could not be read or written (each reported on stderr), 2 for a bad
// command line, 3 when another run holds the working folder (nothing done)
// and 128 plus the signal's number when SIGINT, SIGTERM or SIGHUP stopped the
// run at a checkpoint (see stop_signal.h), unless a failure makes it 1.
#include "run/calculate_mthrded.h"
#include "run/command_line.h"
#include "run/stop_signal.h"
#include "sys/console.h"
#include "sys/folder_lock.h"
#include "sys/standard_streams.h"

int main(int argc, char* argv[]) {
  // Before anything is opened, so that no file can become standard output.
  if (!ensure_standard_streams_open()) return 1;
  if (const std::optional<int> answered = answer_command_line(argc, argv)) return *answered;
  if (const int refused = hold_working_folder(); refused != 0) return refused;
  install_stop_signals();
  if (const int stop_signal = calculate_mthrded(); stop_signal != 0) {
    // No claim of success: the files are resumable, the calculation is not done.
    console_write_error(interrupted_line(stop_signal));
    return failure_reported() ? 1 : 128 + stop_signal;
  }
  console_write("calculation done!\n Have a nice day!\n");
  return failure_reported() ? 1 : 0;
}
