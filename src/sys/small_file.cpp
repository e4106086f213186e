// Reading and replacing small files without ever leaving a torn one behind.
#include "sys/small_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

#include "sys/file_names.h"
#include "sys/folder_sync.h"
#include "sys/regular_file.h"
#include "sys/write_fully.h"

namespace {

constexpr FileErrorCode kCannotRead = FileErrorCode::kCannotRead;
constexpr FileErrorCode kCannotSave = FileErrorCode::kCannotSave;

// The real file behind `path`: `path` itself, or the end of its chain of
// links, where there may be no file.
std::string real_file(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
  return link_end(path);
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
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Renames `from` to `to` unless something is at `to` (EEXIST). A file
// system that cannot say so in the rename itself gets a link and an unlink.
bool rename_if_free(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Replaces the content of `target`, the real file behind `path` (`old_file`
// its status, or null when there is none, and then nothing may have come to
// be there), so that a kill or a power failure at any instant leaves either
// the old or the new content whole: the new text goes to a new temporary
// file beside it, locked and synced, which is then renamed over it (the
// rename itself is durable once the folder is synced). The temporary file
// has a name of its own, created exclusively: nothing found at any name is
// followed, reused or removed. It takes the old file's mode, and its owner
// where the system allows it. On success `kept` is the new file's
// descriptor, still locked; a file that came to be at `target` where there
// was none is kDeletedOrReplaced.
std::optional<FileError> replace_file(const std::string& path, const std::string& target,
                                      const struct stat* old_file, std::string_view content,
                                      int& kept) {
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
  // Locked before it can reach the name, so that the file there is always
  // held by its writer.
  if (written) step(::flock(fd, LOCK_EX | LOCK_NB) == 0);
  if (written) step(write_fully(fd, content));
  // Synced before the rename: a rename that survives a power failure must
  // not bring in a file whose text did not.
  if (written) step(::fsync(fd) == 0);
  bool taken = false;  // the name was taken by a file of someone else's
  if (written) {
    step(old_file != nullptr ? ::rename(temporary.c_str(), target.c_str()) == 0
                             : rename_if_free(temporary, target));
    taken = !written && error_number == EEXIST;
  }
  if (!written) {
    ::close(fd);
    ::unlink(temporary.c_str());
    if (taken) return FileError{path, FileErrorCode::kDeletedOrReplaced, ""};
    return file_error(path, kCannotSave, error_number);
  }
  kept = fd;
  return std::nullopt;
}

// A descriptor's file is the one at `name` (links followed).
bool is_file_at(const std::string& name, int fd) {
  struct stat at_name {};
  struct stat open_file {};
  return ::stat(name.c_str(), &at_name) == 0 && ::fstat(fd, &open_file) == 0 &&
         file_id(at_name) == file_id(open_file);
}

// How often find looks again for a file that another writer's save
// replaced while it was being opened and locked.
constexpr int kFindAttempts = 100;

}  // namespace

SmallFile::~SmallFile() { release(); }

void SmallFile::release() {
  if (held_ >= 0) ::close(held_);
  held_ = -1;
}

std::optional<FileError> SmallFile::find(const std::string& path, bool& absent) {
  release();
  path_ = path;
  real_.clear();
  absent = false;
  for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
    int fd = -1;
    if (std::optional<FileError> refused = open_for_reading(path, fd, absent)) return refused;
    if (absent) {
      real_ = path;
      return std::nullopt;
    }
    if (std::optional<FileError> refused =
            lock_or_refuse(fd, LOCK_EX, {path, FileErrorCode::kInUse, ""}, kCannotRead)) {
      return refused;
    }
    // Another writer's save may have renamed its new file over this one
    // before the lock was taken: the file locked must still be the one at the
    // name, or it is looked for again.
    const std::string real = real_file(path);
    if (is_file_at(real, fd)) {
      real_ = real;
      held_ = fd;
      return std::nullopt;
    }
    ::close(fd);
  }
  return FileError{path, FileErrorCode::kInUse, ""};
}

std::optional<FileError> SmallFile::read_in_chunks(
    const std::function<bool(std::string_view)>& take) {
  if (held_ < 0) return std::nullopt;
  std::unique_ptr<char[]> chunk(new char[kReadChunk]);
  bool enough = false;
  for (off_t at = 0; !enough;) {
    const ssize_t n = read_at_most(held_, chunk.get(), kReadChunk, at);
    if (n < 0) return file_error(path_, kCannotRead, errno);
    at += n;
    enough = take(std::string_view(chunk.get(), static_cast<size_t>(n))) || n == 0;
  }
  return std::nullopt;
}

bool SmallFile::still_found() const {
  if (real_file(path_) != real_) return false;
  if (held_ >= 0) return is_file_at(real_, held_);
  struct stat entry {};
  return ::lstat(real_.c_str(), &entry) != 0 && errno == ENOENT;
}

std::optional<FileError> SmallFile::save(std::string_view content, Durability durability) {
  // Written only where it was found: a name that leads elsewhere by now, or
  // a file at the real path that is not the one found or saved here, is not
  // this writer's to write.
  if (!still_found()) return FileError{path_, FileErrorCode::kDeletedOrReplaced, ""};
  struct stat old_file {};
  if (held_ >= 0) {
    if (::fstat(held_, &old_file) != 0) return file_error(path_, kCannotSave, errno);
    // A file its owner made read-only is not saved at all: replacing it
    // through a rename would overrule its owner. Root may write it.
    if (::access(real_.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
      return file_error(path_, kCannotSave, errno);
    }
  }
  int saved = -1;
  if (auto error = replace_file(path_, real_, held_ >= 0 ? &old_file : nullptr, content, saved)) {
    return error;
  }
  // The new file, locked before its rename, is held in place of the old one.
  release();
  held_ = saved;
  // The working folder is synced at the end of the run; a file reached
  // through a link may live in another folder, where a rename, of this save
  // or an earlier one, is durable only once that folder is synced.
  if (durability == Durability::kDurable && real_ != path_) {
    if (std::optional<FileError> error = sync_folder_of(real_)) {
      return FileError{path_, kCannotSave, error->reason};
    }
  }
  return std::nullopt;
}
