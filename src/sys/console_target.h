#pragma once
// Where one standard stream of the console (standard output or error) goes,
// written so that a writer waits for room only while it may: a stop of the
// run must never wait on a paused terminal, a full pipe nobody reads or a
// hung-up terminal.
//
// Descriptors 1 and 2 share their file description with the shell, the
// terminal and other processes. Making it non-blocking would change it for
// all of them, and the change would outlive a kill -9. So the target finds a
// way to write that never blocks without touching it:
//   - a terminal, a pipe or a FIFO (any character device or FIFO) is opened
//     again through /proc/self/fd/N, non-blocking and with O_NOCTTY (a
//     terminal must never become the controlling terminal): a description of
//     this process's own, which ends with it;
//   - a socket (a service manager's journal) is written with send() and
//     MSG_DONTWAIT;
//   - a regular file keeps no writer waiting on a reader and shares its
//     offset with the shell (`>>`, `2>&1`): it is written through the
//     descriptor as it is;
//   - where the second opening is refused (no /proc, a terminal of another
//     user), the shared descriptor is written only once poll() says it takes
//     more, at most PIPE_BUF bytes at a time: a pipe then never blocks; a
//     terminal may still, when it is paused between the poll and the write.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

class ConsoleTarget {
 public:
  // The target of descriptor `fd`, which stays open and unchanged.
  explicit ConsoleTarget(int fd);
  ~ConsoleTarget();
  ConsoleTarget(const ConsoleTarget&) = delete;
  ConsoleTarget& operator=(const ConsoleTarget&) = delete;

  // Writes `text` as far as the stream takes it. While the stream is full,
  // waits for room until `wake` (a descriptor, or -1 for none) becomes
  // readable; once it is, takes only what fits at once. Returns how many
  // bytes were written; `*error` is the errno of a failure that ended the
  // write, 0 when all was written or the rest did not fit. `before_wait`,
  // when given, is called before the first wait for room, and once more when
  // a wait lasts `lasting` (see console.h): a write that finds room all along
  // never calls it.
  size_t write(std::string_view text, int wake, int* error,
               const std::function<void()>& before_wait = {},
               std::chrono::milliseconds lasting = std::chrono::milliseconds(0));

  // True when the descriptor was a terminal when the target was made: its
  // EIO means that the terminal hung up.
  bool is_terminal() const { return is_terminal_; }

 private:
  enum class Way { kPlain, kOwnDescription, kSocket, kPolled };

  // Waits until the stream takes more (true) or `wake` is readable and it
  // does not (false). While `*calls_due` (2, 1 or 0) is not 0, calls
  // `before_wait` and counts down: the first call when the stream has no
  // room at the moment, the second when the wait has lasted `lasting`.
  bool wait_for_room(int wake, const std::function<void()>& before_wait, int* calls_due,
                     std::chrono::milliseconds lasting) const;
  // One write() or send() of at most what may be written at once.
  ssize_t put(std::string_view text) const;

  Way way_ = Way::kPlain;
  int fd_;               // what is written to: the shared descriptor or our own
  bool own_fd_ = false;  // fd_ was opened here and is closed with the target
  bool is_terminal_ = false;
};
