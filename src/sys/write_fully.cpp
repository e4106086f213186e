// The write loop shared by every writer of the program.
#include "sys/write_fully.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

bool write_loop(int fd, std::string_view text, bool wait_when_full) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (wait_when_full && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd writable{fd, POLLOUT, 0};
        // Whatever poll says (ready, an error, a hang-up), the next write
        // tells what it is; only a failing poll itself ends the loop.
        if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return false;
        continue;
      }
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

bool write_fully(int fd, std::string_view text) { return write_loop(fd, text, false); }

bool write_fully_waiting(int fd, std::string_view text) { return write_loop(fd, text, true); }
