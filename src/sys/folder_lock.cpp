// The folder lock on a descriptor of the working directory that is never
// closed: the lock lives as long as the process.
#include "sys/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "sys/regular_file.h"

std::filesystem::path working_folder_name() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : folder;
}

namespace {

std::optional<FileError> lock_working_folder(int operation) {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int error_number = errno;
  std::string folder = working_folder_name().string();
  // A folder the user may enter but not read (mode 711) cannot be opened
  // for the lock: that is what the user must hear, not that a lock failed.
  if (fd < 0) return file_error(std::move(folder), FileErrorCode::kCannotRead, error_number);
  return lock_or_refuse(
      fd, operation,
      {std::move(folder), FileErrorCode::kFolderInUse, "another process holds this folder's lock"},
      FileErrorCode::kCannotLock);
}

}  // namespace

std::optional<FileError> hold_working_folder() { return lock_working_folder(LOCK_EX); }

std::optional<FileError> share_working_folder() { return lock_working_folder(LOCK_SH); }

std::optional<FileError> change_working_folder(const std::string& folder) {
  if (::chdir(folder.c_str()) != 0) return file_error(folder, FileErrorCode::kCannotOpen, errno);
  return std::nullopt;
}
