// Runs the calculation once, unless the command line asks for something else
// (see command_line.h). The exit code is 0 after a complete run, 1 when any
// file could not be read or written (each reported on stderr), 2 for a bad
// command line and 3 when another run holds the working folder (nothing
// done).
#include "run/calculate_mthrded.h"
#include "run/command_line.h"
#include "sys/console.h"
#include "sys/folder_lock.h"
#include "sys/standard_streams.h"

int main(int argc, char* argv[]) {
  // Before anything is opened, so that no file can become standard output.
  if (!ensure_standard_streams_open()) return 1;
  if (const std::optional<int> answered = answer_command_line(argc, argv)) return *answered;
  if (const int refused = hold_working_folder(); refused != 0) return refused;
  calculate_mthrded();
  console_write("calculation done!\n Have a nice day!\n");
  return failure_reported() ? 1 : 0;
}
