// Reading and replacing small files without ever leaving a torn one behind.
#include "sys/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "sys/write_fully.h"

namespace {

// The longest text written in place: well inside the first page of the file.
constexpr size_t kInPlaceLimit = 512;

// How much of a file one read takes: a reader that keeps nothing of it reads
// a file of any length in this much memory.
constexpr size_t kReadChunk = size_t{16} * 1024;

constexpr char kCannotRead[] = "cannot read";
constexpr char kCannotSave[] = "cannot save";

}  // namespace

std::optional<FileError> read_in_chunks(const std::string& path,
                                        const std::function<bool(std::string_view)>& take,
                                        bool& absent) {
  absent = false;
  // Not blocking: opening a FIFO would otherwise wait for a writer forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      absent = true;
      return std::nullopt;
    }
    return file_error(path, kCannotRead, errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error_number = errno;
    ::close(fd);
    return file_error(path, kCannotRead, error_number);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // A folder says so, as reading it would; anything else is not a file to read.
    if (S_ISDIR(info.st_mode)) return file_error(path, kCannotRead, EISDIR);
    return FileError{path, kNotARegularFile, ""};
  }
  std::unique_ptr<char[]> chunk(new char[kReadChunk]);
  bool enough = false;
  while (!enough) {
    const ssize_t n = ::read(fd, chunk.get(), kReadChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error_number = errno;
      ::close(fd);
      return file_error(path, kCannotRead, error_number);
    }
    enough = take(std::string_view(chunk.get(), static_cast<size_t>(n))) || n == 0;
  }
  ::close(fd);
  return std::nullopt;
}

std::optional<FileError> replace_file(const std::string& path, std::string_view content) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    fs::path resolved = fs::read_symlink(target, ec);
    if (ec) return FileError{path, kCannotSave, ec.message()};
    target = resolved.is_absolute() ? resolved : target.parent_path() / resolved;
  }
  fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
    // A device or pipe has no directory entry to swap: write through it, but
    // never wait for a FIFO's reader.
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return file_error(path, kCannotSave, errno);
    bool written = write_fully(fd, content);
    int error_number = errno;
    ::close(fd);
    if (!written) return file_error(path, kCannotSave, error_number);
    return std::nullopt;
  }
  // Nothing found at the temporary name is followed or reused: a link there
  // could point anywhere, a file could be held open by someone else. It is
  // removed and the file created anew, exclusively; anything that appears
  // there in between makes the open fail rather than be written through.
  const std::string temporary = target.string() + ".tmp";
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
    return file_error(path, kCannotSave, errno);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return file_error(path, kCannotSave, errno);
  bool written = write_fully(fd, content);
  int error_number = errno;
  // Synced before the rename: a rename that survives a power failure must
  // not bring in a file whose text did not.
  if (written && ::fsync(fd) != 0) {
    written = false;
    error_number = errno;
  }
  if (::close(fd) != 0 && written) {
    written = false;
    error_number = errno;
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    error_number = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return file_error(path, kCannotSave, error_number);
  }
  return std::nullopt;
}

std::optional<FileError> save_small_file(const std::string& path, std::string_view content,
                                         bool durable) {
  if (content.size() <= kInPlaceLimit) {
    // Not blocking, so that a FIFO put in the file's place cannot hang the save.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Refused for its permissions: the owner wants the file kept as it is.
    if (fd < 0 && (errno == EACCES || errno == EPERM)) return file_error(path, kCannotSave, errno);
    if (fd >= 0) {
      struct stat info {};
      bool written =
          ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
          static_cast<size_t>(info.st_size) <= content.size() &&
          ::pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size()) &&
          (!durable || ::fdatasync(fd) == 0);
      if (::close(fd) != 0) written = false;
      if (written) return std::nullopt;
    }
  }
  return replace_file(path, content);
}
