// Looking before opening: an O_PATH descriptor is a name's file without an
// open of its own, so its type can be known before the file is opened.
#include "sys/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

OpenedFile open_regular_file(const std::string& path, int flags) {
  const int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (handle < 0) {
    const int error_number = errno;
    return {-1, error_number == ENOENT ? Found::kNothing : Found::kError, error_number};
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0) {
    const int error_number = errno;
    ::close(handle);
    return {-1, Found::kError, error_number};
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(handle);
    return {-1, Found::kOther, 0};
  }
  // The system's name of the file behind the handle: opening it opens that
  // very file, whatever is at `path` by now, with the usual permission check.
  const std::string through = "/proc/self/fd/" + std::to_string(handle);
  const int fd = ::open(through.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  const int error_number = errno;
  ::close(handle);
  if (fd < 0) return {-1, Found::kError, error_number};
  return {fd, Found::kRegularFile, 0};
}

int create_regular_file(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
}
