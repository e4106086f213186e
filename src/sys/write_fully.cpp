// The write and read loops shared by every file of the program.
#include "sys/write_fully.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

bool write_fully(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      // An interrupted call is simply tried again with the same text.
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes would loop forever, so it is reported as EIO instead.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

ssize_t read_at_most(int fd, char* out, size_t count, off_t offset) {
  size_t got = 0;
  while (got < count) {
    // Each try reads at the offset past the bytes already got; pread leaves the descriptor's own
    // position as it was.
    const ssize_t n = ::pread(fd, out + got, count - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // Zero means the file ended: the short count is returned, not an error.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool read_fully(int fd, char* out, size_t count, off_t offset) {
  const ssize_t got = read_at_most(fd, out, count, offset);
  // A short read sets no errno of its own, so EIO is given for the caller to report.
  if (got >= 0 && static_cast<size_t>(got) < count) errno = EIO;
  return got >= 0 && static_cast<size_t>(got) == count;
}
