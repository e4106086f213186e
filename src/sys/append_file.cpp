// The append-only file on a plain descriptor, so that every failure keeps
// the system's reason.
#include "sys/append_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "sys/console.h"
#include "sys/folder_sync.h"
#include "sys/nul_tail.h"
#include "sys/regular_file.h"
#include "sys/write_fully.h"

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Keeps the system's error number with the path and code, then hands the error to the other
// overload.
void AppendFile::fail(FileErrorCode code, int error_number) {
  fail(file_error(path_, code, error_number));
}

void AppendFile::fail(FileError error) {
  // Clearing the buffer makes a failed file drop anything it had queued, so no text is written
  // after the point where the file failed.
  error_ = std::move(error);
  buffer_.clear();
}

void AppendFile::report_error() {
  // Each open resets this flag, so each open reports at most once.
  if (error_reported_) return;
  error_reported_ = true;
  report_failure(*error_);
}

bool AppendFile::open(const std::string& path, OpenMode mode) {
  // Closing the old descriptor first also gives up its lock; every per-open field below is reset
  // so a reopen starts clean.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_ = path;
  error_.reset();
  error_reported_ = false;
  created_ = false;
  name_synced_ = false;
  torn_from_ = -1;
  constexpr int kFlags = O_RDWR | O_APPEND;
  OpenedFile opened = open_regular_file(path, kFlags);
  // A name that is a link to nothing is refused instead of being created through the link.
  if (opened.found == Found::kLinkToNothing) {
    fail(FileErrorCode::kCannotOpen, ENOENT);
    return false;
  }
  if (opened.found == Found::kNothing) {
    // Leaves the file unopened without failing, so failed() stays false.
    if (mode == OpenMode::kIfPresent) return false;
    // Exclusive, so that a link put at the name meanwhile is not followed.
    opened.fd = create_regular_file(path, kFlags, 0644);
    // errno is read straight after the create, before any later call can change it.
    opened.error_number = errno;
    created_ = opened.fd >= 0;
  } else if (opened.found == Found::kOther) {
    fail({path_, FileErrorCode::kNotRegularFile, ""});
    return false;
  }
  // Reached when either the open or the create failed.
  if (opened.fd < 0) {
    fail(FileErrorCode::kCannotOpen, opened.error_number);
    return false;
  }
  // Locked before it reads or cuts anything. The lock is the open file's
  // own, so it holds against another open of the same file in this process
  // too, and ends with the descriptor.
  if (std::optional<FileError> refused = lock_or_refuse(
          opened.fd, LOCK_EX, {path_, FileErrorCode::kInUse, ""}, FileErrorCode::kCannotOpen)) {
    fail(std::move(*refused));
    return false;
  }
  fd_ = opened.fd;
  return true;
}

bool AppendFile::judge_tail(const TailRule& rule) {
  // Cleared first so a cut found by an earlier judgement is never applied after this one.
  torn_from_ = -1;
  if (fd_ < 0 || failed()) return false;
  const off_t size = length();
  // A negative size means length() has already failed; an empty file has nothing to judge.
  if (size <= 0) return size == 0;
  // NUL bytes at the end are a torn end of the program's own (see
  // nul_tail.h): always cut. The rule judges the text before them.
  const off_t text_end = end_before_nul_tail(fd_, size);
  if (text_end < 0) {
    fail(FileErrorCode::kCannotRead, errno);
    return false;
  }
  const auto window = static_cast<off_t>(rule.window);
  // With a window of 4096: a text end of 10000 gives start 5904 and a 4096-byte tail; a text end
  // of 100 gives start 0, and the rule is told the tail begins the file.
  const off_t start = text_end > window ? text_end - window : 0;
  std::string tail(static_cast<size_t>(text_end - start), '\0');
  if (!read_at(start, tail.size(), tail.data())) return false;
  const std::optional<size_t> keep = rule.keep(tail, start == 0);
  if (!keep) {
    fail({path_, FileErrorCode::kForeignEnd, ""});
    return false;
  }
  // The cut point is compared with the full size, not text_end, so a NUL tail alone still gets
  // cut. Example: start 5904, keep 4000, size 10000 gives torn_from_ 9904.
  if (start + static_cast<off_t>(*keep) < size) torn_from_ = start + static_cast<off_t>(*keep);
  return true;
}

off_t AppendFile::length() {
  if (fd_ < 0 || failed()) return -1;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    fail(FileErrorCode::kCannotRead, errno);
    return -1;
  }
  return info.st_size;
}

bool AppendFile::read_at(off_t offset, size_t count, char* out) {
  if (fd_ < 0 || failed()) return false;
  if (!read_fully(fd_, out, count, offset)) {
    fail(FileErrorCode::kCannotRead, errno);
    return false;
  }
  return true;
}

bool AppendFile::cut_torn_tail() {
  if (fd_ < 0 || failed()) return false;
  if (torn_from_ < 0) return true;
  // After the cut, O_APPEND writes land at the new end.
  if (::ftruncate(fd_, torn_from_) != 0) {
    fail(FileErrorCode::kCannotCutTornEnd, errno);
    return false;
  }
  torn_from_ = -1;
  return true;
}

bool AppendFile::write_out(std::string_view more) {
  if (failed() || fd_ < 0) {
    // Queued text is dropped even here, so a failed or closed file does not keep collecting it.
    buffer_.clear();
    return false;
  }
  // The buffer goes out before `more`, keeping the order of the text.
  if (!write_fully(fd_, buffer_) || !write_fully(fd_, more)) {
    fail(FileErrorCode::kCannotWrite, errno);
    return false;
  }
  buffer_.clear();
  return true;
}

bool AppendFile::sync() {
  if (failed() || fd_ < 0) return false;
  if (::fdatasync(fd_) != 0) {
    fail(FileErrorCode::kCannotWrite, errno);
    return false;
  }
  if (!name_synced_) {
    // The file may be new: its entry in the folder must survive as well.
    if (std::optional<FileError> error = sync_folder_of(path_)) {
      // A folder failure counts as a failed write, keeping the folder's reason.
      fail({path_, FileErrorCode::kCannotWrite, error->reason});
      return false;
    }
    name_synced_ = true;
  }
  return true;
}

void AppendFile::write_back() const {
  if (failed() || fd_ < 0) return;
  ::sync_file_range(
      fd_, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

bool AppendFile::still_at_path() {
  if (failed() || fd_ < 0) return false;
  struct stat open_file {};
  if (::fstat(fd_, &open_file) != 0) {
    fail(FileErrorCode::kCannotRead, errno);
    return false;
  }
  struct stat at_name {};
  if (::stat(path_.c_str(), &at_name) != 0) {
    // Errors other than a missing name or a non-folder in the path are read failures.
    if (errno != ENOENT && errno != ENOTDIR) {
      fail(FileErrorCode::kCannotRead, errno);
      return false;
    }
    fail({path_, FileErrorCode::kDeletedOrReplaced, ""});
    return false;
  }
  // A zero link count means the open file was unlinked, even when the identities match.
  if (file_id(at_name) != file_id(open_file) || open_file.st_nlink == 0) {
    fail({path_, FileErrorCode::kDeletedOrReplaced, ""});
    return false;
  }
  return true;
}

bool AppendFile::close() {
  if (fd_ < 0) return !failed();
  const int fd = fd_;
  // fd_ is cleared before the close, so the descriptor is never closed twice, even when the close
  // fails.
  fd_ = -1;
  // An earlier failure keeps its own cause.
  if (::close(fd) != 0 && !failed()) fail(FileErrorCode::kCannotWrite, errno);
  return !failed();
}
