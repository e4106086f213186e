// One lock for both console streams, so that whole texts never interleave.
// Nobody holds it across a wait that a stop cannot end: a writer waits for
// room only in poll(), which the end of the waits wakes (see console_target.h);
// it then gives up its text's rest and lets go. A writer's before_wait may
// hold it for the disk work it does (a checkpoint), not for a wait.
#include "sys/console.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sys/console_target.h"

namespace {

// A console stream that failed for good, or gave up a text, takes nothing
// more: later texts are dropped instead of being written after a hole.
struct ConsoleStream {
  int fd;
  bool failed = false;
  int error_number = 0;  // why it failed
  // Its output ended without a failure: a text given up or a failure once
  // the waits ended, or a terminal that hung up.
  bool ended = false;
  // Made at the stream's first write, once the standard descriptors are
  // safe (see standard_streams.h).
  std::optional<ConsoleTarget> target{};
  // The last byte written ended a line (or nothing was written yet).
  bool at_line_start = true;
};

// A writer that waits for another one's text calls its before_wait again
// when the wait lasts (try_lock_within).
std::mutex console_mutex;
ConsoleStream standard_output{STDOUT_FILENO};
ConsoleStream standard_error{STDERR_FILENO};
std::atomic<bool> any_failure{false};

// Readable once the waits ended: it wakes a writer that waits for room.
int wake_fd = -1;
std::atomic<bool> waits_ended{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<std::uint64_t> lines_not_shown{0};

// A text written while its writer's before_wait runs under the lock: it goes
// out after the writer's own text, which it must not cut in two.
struct DeferredText {
  bool to_error;
  bool progress;
  std::string text;
};
thread_local bool deferring = false;
thread_local std::vector<DeferredText> deferred;

// True when `text` was put aside for later (see DeferredText).
bool defer(bool to_error, bool progress, std::string_view text) {
  if (!deferring) return false;
  deferred.push_back({to_error, progress, std::string(text)});
  return true;
}

// True when descriptors `a` and `b` are both the same terminal.
bool same_terminal(int a, int b) {
  struct stat status_a {};
  struct stat status_b {};
  return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &status_a) == 0 &&
         ::fstat(b, &status_b) == 0 && status_a.st_rdev == status_b.st_rdev;
}

std::string failure_line(const FileError& error) {
  return "painter: " + error.file + ": " + error.text() + "\n";
}

// Writes `text`: whole, or, once the waits ended, what the stream takes at
// once. False when not all of it was written. Any failure of either stream
// before the waits ended fails the run; one after them (a reader gone, a
// terminal closed, as the stop's own cause may be) only ends the stream's
// output, as does a hung-up terminal at any time: its SIGHUP asks for the
// stop, and the terminal is gone for the whole run. With `progress`, the
// progress lines not written after the waits ended are counted. The caller
// holds the lock.
bool write_locked(ConsoleStream& stream, std::string_view text, bool progress,
                  const std::function<void()>& before_wait = {}) {
  size_t written = 0;
  int error = 0;
  if (!stream.failed && !stream.ended) {
    if (!stream.target) stream.target.emplace(stream.fd);
    // Only before_wait runs on this thread during the write: what it writes
    // is put aside.
    deferring = static_cast<bool>(before_wait);
    written = stream.target->write(text, wake_fd, &error, before_wait, kLastingConsoleWait);
    deferring = false;
    if (written > 0) stream.at_line_start = text[written - 1] == '\n';
    if (written == text.size()) return true;
    const bool hung_up = error == EIO && stream.target->is_terminal();
    if (error == 0 || hung_up || waits_ended.load()) {
      stream.ended = true;
    } else {
      stream.failed = true;
      stream.error_number = error;
      any_failure.store(true);
    }
  }
  if (progress && waits_ended.load()) {
    const auto lines =
        std::count(text.begin() + static_cast<std::ptrdiff_t>(written), text.end(), '\n');
    lines_not_shown.fetch_add(static_cast<std::uint64_t>(lines));
  }
  return false;
}

// Writes to standard output; the caller holds the lock.
void console_write_locked(std::string_view text, bool progress,
                          const std::function<void()>& before_wait = {}) {
  const bool failed_before = standard_output.failed;
  if (write_locked(standard_output, text, progress, before_wait) || failed_before ||
      !standard_output.failed) {
    return;
  }
  // Standard error, if it works, says once why the console stopped.
  write_locked(standard_error,
               failure_line(file_error("standard output", FileErrorCode::kCannotWrite,
                                       standard_output.error_number)),
               false);
}

// Writes what was deferred while the lock was held; the caller holds it.
void write_deferred_locked() {
  std::vector<DeferredText> texts;
  texts.swap(deferred);
  for (const DeferredText& text : texts) {
    if (text.to_error) {
      write_locked(standard_error, text.text, false);
    } else {
      console_write_locked(text.text, text.progress);
    }
  }
}

// Takes `lock` if it comes free within `most`, looking every millisecond.
// (A plain mutex and try_lock, not a timed mutex: the sanitizer that checks
// the threads does not see a timed mutex taken after a wait.)
bool try_lock_within(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds most) {
  const auto deadline = std::chrono::steady_clock::now() + most;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

void console_write(std::string_view text) {
  if (defer(false, false, text)) return;
  std::lock_guard<std::mutex> lock(console_mutex);
  console_write_locked(text, false);
}

void console_write_progress(std::string_view text) {
  if (defer(false, true, text)) return;
  std::lock_guard<std::mutex> lock(console_mutex);
  console_write_locked(text, true);
}

void console_write_progress(std::string_view text, const std::function<void()>& before_wait) {
  std::unique_lock<std::mutex> lock(console_mutex, std::try_to_lock);
  if (lock.owns_lock()) {
    console_write_locked(text, true, before_wait);
    write_deferred_locked();
    return;
  }
  // Another thread is writing, perhaps waiting for room itself.
  if (before_wait) {
    before_wait();
    if (!try_lock_within(lock, kLastingConsoleWait)) {
      before_wait();
      lock.lock();
    }
  } else {
    lock.lock();
  }
  console_write_locked(text, true);
}

bool console_try_write_progress(std::string_view text, const std::function<void()>& before_wait) {
  if (defer(false, true, text)) return true;
  std::unique_lock<std::mutex> lock(console_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  console_write_locked(text, true, before_wait);
  write_deferred_locked();
  return true;
}

void console_write_error(std::string_view text) {
  if (defer(true, false, text)) return;
  std::lock_guard<std::mutex> lock(console_mutex);
  write_locked(standard_error, text, false);
}

void console_write_error_line(std::string_view line) {
  std::lock_guard<std::mutex> lock(console_mutex);
  if (!standard_output.at_line_start && same_terminal(STDOUT_FILENO, STDERR_FILENO)) {
    std::string text(1, '\n');
    text += line;
    write_locked(standard_error, text, false);
  } else {
    write_locked(standard_error, line, false);
  }
}

void report_failure(const FileError& error) {
  any_failure.store(true);
  const std::string line = failure_line(error);
  if (defer(true, false, line)) return;
  std::lock_guard<std::mutex> lock(console_mutex);
  write_locked(standard_error, line, false);
}

bool failure_reported() { return any_failure.load(); }

void clear_failures() {
  std::lock_guard<std::mutex> lock(console_mutex);
  for (ConsoleStream* stream : {&standard_output, &standard_error}) {
    stream->failed = false;
    stream->ended = false;
    stream->at_line_start = true;
  }
  any_failure.store(false);
}

void TEST_forget_console_targets() {
  std::lock_guard<std::mutex> lock(console_mutex);
  standard_output.target.reset();
  standard_error.target.reset();
}

void prepare_console_waits() {
  if (wake_fd < 0) wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The waits may have ended before there was a descriptor to wake them.
  if (waits_ended.load()) end_console_waits();
}

void end_console_waits() {
  const int saved_errno = errno;
  waits_ended.store(true);
  if (wake_fd >= 0) {
    const std::uint64_t one = 1;
    // Readable from now on: nobody reads it. Nothing to do if it fails: the
    // counter is then already readable.
    [[maybe_unused]] const ssize_t written = ::write(wake_fd, &one, sizeof one);
  }
  errno = saved_errno;
}

std::uint64_t progress_lines_not_shown() { return lines_not_shown.load(); }
