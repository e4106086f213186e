// Runs the calculation once. The exit code is 0 after a complete run and 1
// when any file could not be read or written (each reported on stderr).
#include "io/console.h"
#include "run/calculate_mthrded.h"

int main() {
  calculate_mthrded();
  console_write("calculation done!\n Have a nice day!\n");
  return failure_reported() ? 1 : 0;
}
