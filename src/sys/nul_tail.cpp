// Reading a file's end backwards, one chunk at a time.
#include "sys/nul_tail.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

off_t end_before_nul_tail(int fd, off_t size, size_t chunk) {
  const auto step = static_cast<off_t>(std::max(chunk, size_t{1}));
  std::string piece;
  for (off_t end = size; end > 0;) {
    const off_t start = end > step ? end - step : 0;
    piece.resize(static_cast<size_t>(end - start));
    for (size_t got = 0; got < piece.size();) {
      const ssize_t n =
          ::pread(fd, piece.data() + got, piece.size() - got, start + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return -1;
      }
      got += static_cast<size_t>(n);
    }
    const size_t last = piece.find_last_not_of('\0');
    if (last != std::string::npos) return start + static_cast<off_t>(last) + 1;
    end = start;
  }
  return 0;
}
