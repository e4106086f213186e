// One lock for both console streams, so that whole texts never interleave.
#include "io/console.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "io/write_fully.h"

namespace {

// One mutex serves standard output and standard error alike, so texts written from different
// threads never interleave on either stream.
std::mutex console_mutex;
std::atomic<bool> any_failure{false};

void write_all(int fd, std::string_view text) {
  std::lock_guard<std::mutex> lock(console_mutex);
  write_fully(fd, text);
}

}  // namespace

void console_write(std::string_view text) { write_all(STDOUT_FILENO, text); }

void report_failure(std::string_view file, std::string_view what, std::string_view reason) {
  // Set before the line is written, so the failure counts for the exit code whatever the write
  // does.
  any_failure.store(true);
  // The whole line is built first, so that it goes out under a single lock.
  std::string line = "painter: ";
  line.append(file).append(": ").append(what);
  if (!reason.empty()) line.append(": ").append(reason);
  line.append("\n");
  write_all(STDERR_FILENO, line);
}

bool failure_reported() { return any_failure.load(); }

void clear_failures() { any_failure.store(false); }
