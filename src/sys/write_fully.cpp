// The write and read loops shared by every file of the program.
#include "sys/write_fully.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

bool write_fully(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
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

bool read_fully(int fd, char* out, size_t count, off_t offset) {
  for (size_t got = 0; got < count;) {
    const ssize_t n = ::pread(fd, out + got, count - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}
