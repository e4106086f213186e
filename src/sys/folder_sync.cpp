// The folder sync on a descriptor opened for that one call.
#include "sys/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::optional<FileError> sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return file_error(folder, FileErrorCode::kCannotSave, errno);
  const bool synced = ::fsync(fd) == 0;
  // Saved before close, which may change errno, so a failure reports fsync's own reason.
  const int error_number = errno;
  ::close(fd);
  if (!synced) return file_error(folder, FileErrorCode::kCannotSave, error_number);
  return std::nullopt;
}

std::optional<FileError> sync_folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A bare name such as "state" lies in the working folder, "/state" (slash at 0) in "/", and
  // "a/b/state" in "a/b".
  if (slash == std::string::npos) return sync_folder(".");
  return sync_folder(slash == 0 ? "/" : path.substr(0, slash));
}
