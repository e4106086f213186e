// Reading and replacing small files without ever leaving a torn one behind.
#include "sys/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "sys/file_names.h"
#include "sys/folder_sync.h"
#include "sys/regular_file.h"
#include "sys/write_fully.h"

namespace {

// How much of a file one read takes: a reader that keeps nothing of it reads
// a file of any length in this much memory.
constexpr size_t kReadChunk = size_t{16} * 1024;

constexpr FileErrorCode kCannotRead = FileErrorCode::kCannotRead;
constexpr FileErrorCode kCannotSave = FileErrorCode::kCannotSave;

}  // namespace

std::optional<FileError> read_in_chunks(const std::string& path,
                                        const std::function<bool(std::string_view)>& take,
                                        bool& absent) {
  absent = false;
  // Only a regular file is opened: a FIFO's writer is not released, a
  // terminal not taken as the controlling one.
  const OpenedFile opened = open_regular_file(path, O_RDONLY);
  if (opened.found == Found::kNothing) {
    // Something at the name with nothing to open is a link to nothing (a
    // file on a drive not mounted, say): not absent.
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0)
      return FileError{path, FileErrorCode::kLinkToNothing, ""};
    absent = true;
    return std::nullopt;
  }
  if (opened.found == Found::kOther) return FileError{path, FileErrorCode::kNotRegularFile, ""};
  if (opened.fd < 0) return file_error(path, kCannotRead, opened.error_number);
  const int fd = opened.fd;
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

namespace {

// The real file behind `path`: `path` itself, or the end of its chain of
// links. Nullopt with errno set when a link leads to nothing.
std::optional<std::string> real_file(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// Creates a new file with a name of its own beside `target`, exclusively:
// nothing found at a name is followed, reused or removed. Returns its
// descriptor, or -1 with errno set.
int create_temporary(const std::string& target, mode_t mode, std::string& name) {
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char letters[6];
    for (char& letter : letters) letter = kLetters[random() % kLetters.size()];
    name = temporary_file_name(target, std::string_view(letters, sizeof letters));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                            mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Replaces the content of `target`, the real file behind `path` (`old_file`
// its status, or null when there is none), so that a kill or a power failure
// at any instant leaves either the old or the new content whole: the new
// text goes to a new temporary file beside it, synced, which is then renamed
// over it (the rename itself is durable once the folder is synced). The
// temporary file has a name of its own, created exclusively: nothing found
// at any name is followed, reused or removed. It takes the old file's mode,
// and its owner where the system allows it.
std::optional<FileError> replace_file(const std::string& path, const std::string& target,
                                      const struct stat* old_file, std::string_view content) {
  // A new file is made as the other files of the run; one that replaces a
  // file is readable by nobody else until it has the old one's mode.
  const bool replaces = old_file != nullptr && S_ISREG(old_file->st_mode);
  std::string temporary;
  const int fd = create_temporary(target, replaces ? 0600 : 0644, temporary);
  if (fd < 0) return file_error(path, kCannotSave, errno);
  // Each step runs while every one before it succeeded; the first failure
  // keeps its reason.
  bool written = true;
  int error_number = 0;
  const auto step = [&](bool succeeded) {
    if (written && !succeeded) error_number = errno;
    written = written && succeeded;
  };
  if (replaces) {
    // The new file takes the old one's owner where the system allows it (a
    // user may not give a file away) and its mode.
    struct stat created {};
    step(::fstat(fd, &created) == 0 &&
         ((created.st_uid == old_file->st_uid && created.st_gid == old_file->st_gid) ||
          ::fchown(fd, old_file->st_uid, old_file->st_gid) == 0 || errno == EPERM) &&
         ::fchmod(fd, old_file->st_mode & 07777) == 0);
  }
  if (written) step(write_fully(fd, content));
  // Synced before the rename: a rename that survives a power failure must
  // not bring in a file whose text did not.
  if (written) step(::fsync(fd) == 0);
  step(::close(fd) == 0);
  if (written) step(::rename(temporary.c_str(), target.c_str()) == 0);
  if (!written) {
    ::unlink(temporary.c_str());
    return file_error(path, kCannotSave, error_number);
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileError> save_small_file(const std::string& path, std::string_view content,
                                         Durability durability) {
  const std::optional<std::string> target = real_file(path);
  if (!target) return file_error(path, kCannotSave, errno);
  struct stat old_file {};
  const bool exists = ::stat(target->c_str(), &old_file) == 0;
  if (exists) {
    // A device, a pipe or a folder is no state file to save into, as it is
    // none to read from.
    if (!S_ISREG(old_file.st_mode)) {
      return FileError{path, kCannotSave,
                       std::string(file_error_text(FileErrorCode::kNotRegularFile))};
    }
    // A file its owner made read-only is not saved at all: replacing it
    // through a rename would overrule its owner. Root may write it.
    if (::access(target->c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
      return file_error(path, kCannotSave, errno);
    }
  }
  if (auto error = replace_file(path, *target, exists ? &old_file : nullptr, content)) {
    return error;
  }
  // The working folder is synced at the end of the run; a file reached
  // through a link may live in another folder, where a rename, of this save
  // or an earlier one, is durable only once that folder is synced.
  if (durability == Durability::kDurable && *target != path) {
    if (std::optional<FileError> error =
            sync_folder(std::filesystem::path(*target).parent_path().string())) {
      return FileError{path, kCannotSave, error->reason};
    }
  }
  return std::nullopt;
}
