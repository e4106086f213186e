// The folder lock on a descriptor of the working directory that is never
// closed: the lock lives as long as the process.
#include "sys/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

std::filesystem::path working_folder_name() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : folder;
}

namespace {

std::optional<FileError> lock_working_folder(int operation) {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, operation | LOCK_NB) == 0) return std::nullopt;
  const int error_number = errno;
  if (fd >= 0) ::close(fd);
  if (error_number == EWOULDBLOCK) {
    return FileError{working_folder_name().string(), FileErrorCode::kFolderInUse,
                     "another process holds this folder's lock"};
  }
  return file_error(working_folder_name().string(), FileErrorCode::kCannotLock, error_number);
}

}  // namespace

std::optional<FileError> hold_working_folder() { return lock_working_folder(LOCK_EX); }

std::optional<FileError> share_working_folder() { return lock_working_folder(LOCK_SH); }

std::optional<FileError> change_working_folder(const std::string& folder) {
  if (::chdir(folder.c_str()) != 0) return file_error(folder, FileErrorCode::kCannotOpen, errno);
  return std::nullopt;
}
