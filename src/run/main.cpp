// Runs the calculation once. The exit code is 0 after a complete run, 1
// when any file could not be read or written (each reported on stderr) and 3
// when another run holds the working folder (nothing done).
#include "io/console.h"
#include "run/calculate_mthrded.h"
#include "run/folder_lock.h"

int main() {
  if (const int refused = hold_working_folder(); refused != 0) return refused;
  calculate_mthrded();
  console_write("calculation done!\n Have a nice day!\n");
  return failure_reported() ? 1 : 0;
}
