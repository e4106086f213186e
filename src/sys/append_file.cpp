// The append-only file on a plain descriptor, so that every failure keeps
// the system's reason.
#include "sys/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "sys/folder_sync.h"
#include "sys/write_fully.h"

namespace {

constexpr char kDeletedOrReplaced[] = "deleted or replaced during the run";

// The folder that holds `path`, as a path the system can open.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AppendFile::fail(const char* what, int error_number) {
  fail(file_error(path_, what, error_number));
}

void AppendFile::fail(FileError error) {
  error_ = std::move(error);
  buffer_.clear();
}

bool AppendFile::open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  path_ = path;
  error_.reset();
  name_synced_ = false;
  fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    fail("cannot open", errno);
    return false;
  }
  struct stat info {};
  regular_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  return true;
}

bool AppendFile::cut_torn_tail(size_t window,
                               const std::function<size_t(std::string_view, bool)>& whole_length) {
  if (fd_ < 0 || failed()) return false;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    fail("cannot read", errno);
    return false;
  }
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return true;
  const off_t size = info.st_size;
  const off_t start = size > static_cast<off_t>(window) ? size - static_cast<off_t>(window) : 0;
  std::string tail(static_cast<size_t>(size - start), '\0');
  size_t got = 0;
  while (got < tail.size()) {
    ssize_t n = ::pread(fd_, tail.data() + got, tail.size() - got, start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail("cannot read", n < 0 ? errno : EIO);
      return false;
    }
    got += static_cast<size_t>(n);
  }
  const size_t keep = std::min(whole_length(tail, start == 0), tail.size());
  if (keep == tail.size()) return true;
  if (::ftruncate(fd_, start + static_cast<off_t>(keep)) != 0) {
    fail("cannot cut torn end", errno);
    return false;
  }
  return true;
}

bool AppendFile::write_out(std::string_view more) {
  if (failed() || fd_ < 0) {
    buffer_.clear();
    return false;
  }
  if (!write_fully(fd_, buffer_) || !write_fully(fd_, more)) {
    fail("cannot write", errno);
    return false;
  }
  buffer_.clear();
  return true;
}

bool AppendFile::sync() {
  if (failed() || fd_ < 0) return false;
  if (!regular_) return true;
  if (::fdatasync(fd_) != 0) {
    fail("cannot write", errno);
    return false;
  }
  if (!name_synced_) {
    // The file may be new: its entry in the folder must survive as well.
    if (std::optional<FileError> error = sync_folder(folder_of(path_))) {
      fail({path_, "cannot write", error->reason});
      return false;
    }
    name_synced_ = true;
  }
  return true;
}

bool AppendFile::still_at_path() {
  if (failed() || fd_ < 0) return false;
  struct stat open_file {};
  if (::fstat(fd_, &open_file) != 0) {
    fail("cannot read", errno);
    return false;
  }
  struct stat at_name {};
  if (::stat(path_.c_str(), &at_name) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      fail("cannot read", errno);
      return false;
    }
    fail({path_, kDeletedOrReplaced, ""});
    return false;
  }
  if (at_name.st_dev != open_file.st_dev || at_name.st_ino != open_file.st_ino ||
      open_file.st_nlink == 0) {
    fail({path_, kDeletedOrReplaced, ""});
    return false;
  }
  return true;
}

bool AppendFile::close() {
  if (fd_ < 0) return !failed();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && !failed()) fail("cannot write", errno);
  return !failed();
}
