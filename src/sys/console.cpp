// One lock for both console streams, so that whole texts never interleave.
#include "sys/console.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include "sys/error_text.h"
#include "sys/write_fully.h"

namespace {

// A console stream that failed for good stays failed: later texts are
// dropped instead of being written in part, after a hole.
struct ConsoleStream {
  int fd;
  bool failed = false;
  int error_number = 0;  // why it failed
};

std::mutex console_mutex;
ConsoleStream standard_output{STDOUT_FILENO};
ConsoleStream standard_error{STDERR_FILENO};
std::atomic<bool> any_failure{false};

std::string failure_line(const FileError& error) {
  std::string line = "painter: ";
  line.append(error.file).append(": ").append(error.what());
  if (!error.reason.empty()) line.append(": ").append(error.reason);
  line.append("\n");
  return line;
}

// Writes `text` whole; false when the stream failed, just now or before.
// Any failure of either stream fails the run. The caller holds the lock.
bool write_locked(ConsoleStream& stream, std::string_view text) {
  if (stream.failed) return false;
  if (write_fully_waiting(stream.fd, text)) return true;
  stream.failed = true;
  stream.error_number = errno;
  any_failure.store(true);
  return false;
}

// Writes to standard output; the caller holds the lock.
void console_write_locked(std::string_view text) {
  if (standard_output.failed || write_locked(standard_output, text)) return;
  // Standard error, if it works, says once why the console stopped.
  write_locked(standard_error,
               failure_line(file_error("standard output", FileErrorCode::kCannotWrite,
                                       standard_output.error_number)));
}

}  // namespace

void console_write(std::string_view text) {
  std::lock_guard<std::mutex> lock(console_mutex);
  console_write_locked(text);
}

bool console_try_write(std::string_view text) {
  std::unique_lock<std::mutex> lock(console_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  console_write_locked(text);
  return true;
}

void console_write_error(std::string_view text) {
  std::lock_guard<std::mutex> lock(console_mutex);
  write_locked(standard_error, text);
}

void report_failure(const FileError& error) {
  any_failure.store(true);
  const std::string line = failure_line(error);
  std::lock_guard<std::mutex> lock(console_mutex);
  write_locked(standard_error, line);
}

bool failure_reported() { return any_failure.load(); }

void clear_failures() {
  std::lock_guard<std::mutex> lock(console_mutex);
  standard_output.failed = false;
  standard_error.failed = false;
  any_failure.store(false);
}
