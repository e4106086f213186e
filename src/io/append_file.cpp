// The append-only file on a plain descriptor, so that every failure keeps
// the system's reason.
#include "io/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "io/error_text.h"
#include "io/write_fully.h"

// Closing here does not write the buffer, so text still queued is lost unless the owner calls
// write_out first.
AppendFile::~AppendFile() { close(); }

// Clearing the buffer drops the failed file's queued text; write_out then discards anything
// appended later.
void AppendFile::fail(const char* what, int error_number) {
  failed_ = true;
  error_what_ = what;
  error_reason_ = error_text(error_number);
  buffer_.clear();
}

bool AppendFile::open(const std::string& path) {
  close();
  path_ = path;
  // Reopening clears an earlier failure, so the new descriptor can be written.
  failed_ = false;
  // O_APPEND makes every write land at the file's current end; O_CLOEXEC keeps the descriptor out
  // of child processes.
  fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    fail("cannot open", errno);
    return false;
  }
  return true;
}

bool AppendFile::cut_torn_tail(size_t window,
                               const std::function<size_t(std::string_view, bool)>& whole_length) {
  if (fd_ < 0 || failed_) return false;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    fail("cannot read", errno);
    return false;
  }
  // A pipe, a device or an empty file has no tail to judge, so it counts as whole.
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return true;
  const off_t size = info.st_size;
  // Only the last `window` bytes are read: a 100 KiB file with a 64 KiB window is read from byte
  // 36864, and from_start is false.
  const off_t start = size > static_cast<off_t>(window) ? size - static_cast<off_t>(window) : 0;
  std::string tail(static_cast<size_t>(size - start), '\0');
  size_t got = 0;
  while (got < tail.size()) {
    ssize_t n = ::pread(fd_, tail.data() + got, tail.size() - got, start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // A read of zero bytes sets no errno, so EIO is given as the reason.
    if (n <= 0) {
      fail("cannot read", n < 0 ? errno : EIO);
      return false;
    }
    got += static_cast<size_t>(n);
  }
  // Capping the callback's answer at the tail's size means the file is never grown.
  const size_t keep = std::min(whole_length(tail, start == 0), tail.size());
  if (keep == tail.size()) return true;
  // The file keeps start plus keep bytes: start 36864 and keep 100 leave 36964 bytes.
  if (::ftruncate(fd_, start + static_cast<off_t>(keep)) != 0) {
    fail("cannot cut torn end", errno);
    return false;
  }
  return true;
}

bool AppendFile::write_out() {
  // A failed or closed file drops its queue, so memory does not grow after a failure.
  if (failed_ || fd_ < 0) {
    buffer_.clear();
    return false;
  }
  if (buffer_.empty()) return true;
  if (!write_fully(fd_, buffer_)) {
    fail("cannot write", errno);
    return false;
  }
  buffer_.clear();
  return true;
}

void AppendFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
