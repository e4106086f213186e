/*
 * Sets or clears a file's immutable attribute by reading its flags and writing them back through
 * the file-system flag ioctls. ImmutableFile clears the attribute when destroyed, but only if its
 * set() succeeded.
 */
#include "support/immutable_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

bool set_immutable(const std::filesystem::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  // errno is saved across close, so the caller sees why open or an ioctl failed, not how close
  // went.
  const int error_number = errno;
  ::close(fd);
  errno = error_number;
  return done;
}

ImmutableFile::ImmutableFile(std::filesystem::path file) : file_(std::move(file)) {}

ImmutableFile::~ImmutableFile() {
  if (set_) set_immutable(file_, false);
}

bool ImmutableFile::set() { return set_ = set_immutable(file_, true); }
