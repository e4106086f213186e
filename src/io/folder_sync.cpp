// The folder sync on a descriptor opened for that one call.
#include "io/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  const int error_number = errno;
  ::close(fd);
  errno = error_number;
  return synced;
}
