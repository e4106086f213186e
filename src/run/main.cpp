// Runs the calculation once. The exit code is 0 after a complete run and 1
// when any file could not be read or written (each reported on stderr).
#include "io/console.h"
#include "io/standard_streams.h"
#include "run/calculate_mthrded.h"

int main() {
  // Before anything is opened, so that no file can become standard output.
  if (!ensure_standard_streams_open()) return 1;
  calculate_mthrded();
  console_write("calculation done!\n Have a nice day!\n");
  return failure_reported() ? 1 : 0;
}
