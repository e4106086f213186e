// Reading a file's end backwards, one chunk at a time.
#include "sys/nul_tail.h"

#include <string>

#include "sys/write_fully.h"

off_t end_before_nul_tail(int fd, off_t size) {
  constexpr auto step = static_cast<off_t>(kReadChunk);
  std::string piece;
  for (off_t end = size; end > 0;) {
    // With size 40000 and 16384-byte chunks, the reads cover 23616..40000, then 7232..23616, then
    // 0..7232.
    const off_t start = end > step ? end - step : 0;
    piece.resize(static_cast<size_t>(end - start));
    if (!read_fully(fd, piece.data(), piece.size(), start)) return -1;
    const size_t last = piece.find_last_not_of('\0');
    // The offset just past the last byte that is not NUL; a chunk of only NULs moves one chunk
    // earlier.
    if (last != std::string::npos) return start + static_cast<off_t>(last) + 1;
    end = start;
  }
  return 0;
}
