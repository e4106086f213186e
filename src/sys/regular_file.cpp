// Looking before opening: an O_PATH descriptor is a name's file without an
// open of its own, so its type can be known before the file is opened.
#include "sys/regular_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// The longest chain of links followed, as the system's own limit (40).
constexpr int kMostLinks = 40;

}  // namespace

OpenedFile open_regular_file(const std::string& path, int flags) {
  const int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (handle < 0) {
    const int error_number = errno;
    if (error_number != ENOENT) return {-1, Found::kError, error_number};
    // Something at the name with nothing behind it is a link to nothing.
    struct stat entry {};
    const bool link = ::lstat(path.c_str(), &entry) == 0;
    return {-1, link ? Found::kLinkToNothing : Found::kNothing, error_number};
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

std::optional<FileError> open_for_reading(const std::string& path, int& fd, bool& absent) {
  const OpenedFile opened = open_regular_file(path, O_RDONLY);
  fd = opened.fd;
  absent = opened.found == Found::kNothing;
  switch (opened.found) {
    case Found::kRegularFile:
    case Found::kNothing:
      return std::nullopt;
    case Found::kLinkToNothing:
      return FileError{path, FileErrorCode::kLinkToNothing, ""};
    case Found::kOther:
      return FileError{path, FileErrorCode::kNotRegularFile, ""};
    case Found::kError:
      break;
  }
  return file_error(path, FileErrorCode::kCannotRead, opened.error_number);
}

std::optional<FileError> lock_or_refuse(int fd, int operation, FileError in_use,
                                        FileErrorCode code) {
  if (::flock(fd, operation | LOCK_NB) == 0) return std::nullopt;
  const int error_number = errno;
  ::close(fd);
  if (error_number == EWOULDBLOCK) return in_use;
  return file_error(std::move(in_use.file), code, error_number);
}

std::string link_end(const std::string& path) {
  std::string name = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
    if (length < 0) break;  // not a link: the chain ends here
    const std::filesystem::path next(std::string(target, static_cast<size_t>(length)));
    name = next.is_absolute() ? next.string()
                              : (std::filesystem::path(name).parent_path() / next).string();
  }
  const std::filesystem::path end(name);
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(
      end.has_parent_path() ? end.parent_path() : std::filesystem::path("."), ignored);
  return (folder / end.filename()).lexically_normal().string();
}
