// The window is one buffer of two chunks: the bytes left over from the last
// read move to its front before the next read lands behind them.
#include "sys/file_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sys/nul_tail.h"
#include "sys/regular_file.h"
#include "sys/write_fully.h"

FileWindow::~FileWindow() {
  if (fd_ >= 0) ::close(fd_);
}

// When `absent` is set, nullopt comes back with no buffer. The buffer holds two chunks, so that
// fewer than kChunk bytes left over plus one full read fit in it.
std::optional<FileError> FileWindow::open(const std::string& path, bool& absent) {
  path_ = path;
  if (std::optional<FileError> refused = open_for_reading(path, fd_, absent)) return refused;
  if (absent) return std::nullopt;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return file_error(path_, FileErrorCode::kCannotRead, errno);
  const off_t text_end = end_before_nul_tail(fd_, info.st_size);
  if (text_end < 0) return file_error(path_, FileErrorCode::kCannotRead, errno);
  text_end_ = text_end;
  nul_tail_bytes_ = static_cast<std::uint64_t>(info.st_size - text_end);
  buffer_ = std::make_unique<char[]>(2 * kChunk);
  return std::nullopt;
}

// The unconsumed bytes move to the front of the buffer. With start_ at 900000 and end_ at 1048576,
// 148576 bytes move and consumed_before_ grows by 900000. The next read then starts at
// consumed_before_ + 148576 and stops at text_end_.
bool FileWindow::read_more() {
  if (fd_ < 0 || error_) return false;
  const size_t left = end_ - start_;
  std::memmove(buffer_.get(), buffer_.get() + start_, left);
  consumed_before_ += start_;
  start_ = 0;
  end_ = left;
  const auto read_so_far = static_cast<std::int64_t>(consumed_before_ + end_);
  const auto wanted = static_cast<size_t>(std::min<std::int64_t>(kChunk, text_end_ - read_so_far));
  // At the text's end this returns false without setting an error.
  if (wanted == 0) return false;
  const ssize_t n = read_at_most(fd_, buffer_.get() + end_, wanted, read_so_far);
  if (n < 0) {
    error_ = file_error(path_, FileErrorCode::kCannotRead, errno);
    return false;
  }
  end_ += static_cast<size_t>(n);
  return n > 0;
}

// Once error_ is set, this call and read_more both return false. A range outside the text sets no
// errno, so EIO is reported for it.
bool FileWindow::read_at(std::int64_t offset, size_t count, char* out) {
  if (fd_ < 0 || error_) return false;
  const bool inside = offset >= 0 && offset + static_cast<std::int64_t>(count) <= text_end_;
  if (!inside || !read_fully(fd_, out, count, offset)) {
    error_ = file_error(path_, FileErrorCode::kCannotRead, inside ? errno : EIO);
    return false;
  }
  return true;
}
