// The window is one buffer of two chunks: the bytes left over from the last
// read move to its front before the next read lands behind them.
#include "sys/file_window.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/small_file.h"

FileWindow::~FileWindow() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileError> FileWindow::open(const std::string& path, bool& absent) {
  path_ = path;
  if (std::optional<FileError> refused = open_for_reading(path, fd_, absent)) return refused;
  if (!absent) buffer_ = std::make_unique<char[]>(2 * kChunk);
  return std::nullopt;
}

bool FileWindow::read_more() {
  if (fd_ < 0 || error_) return false;
  const size_t left = end_ - start_;
  std::memmove(buffer_.get(), buffer_.get() + start_, left);
  consumed_before_ += start_;
  start_ = 0;
  end_ = left;
  while (true) {
    const ssize_t n = ::read(fd_, buffer_.get() + end_, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = file_error(path_, FileErrorCode::kCannotRead, errno);
      return false;
    }
    end_ += static_cast<size_t>(n);
    return n > 0;
  }
}
