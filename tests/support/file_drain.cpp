/*
 * A background thread waits for inotify modify events in a folder and truncates to zero any named
 * file that has grown past the limit. The destructor writes to a stop pipe to end the thread's
 * poll, joins it, then closes the descriptors.
 */
#include "support/file_drain.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

FileDrain::FileDrain(std::filesystem::path folder, std::set<std::string> names, off_t limit)
    : folder_(std::move(folder)), names_(std::move(names)), limit_(limit) {
  notices_ = ::inotify_init1(IN_CLOEXEC);
  if (notices_ < 0 || ::inotify_add_watch(notices_, folder_.c_str(), IN_MODIFY) < 0 ||
      ::pipe2(stop_, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("file drain: ") + std::strerror(errno));
  }
  // The thread starts only after every descriptor exists, since drain polls them.
  thread_ = std::thread([this] { drain(); });
}

FileDrain::~FileDrain() {
  const char stop = 0;
  // The byte on the pipe wakes poll so the thread returns; an interrupted write is retried.
  while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(notices_);
  ::close(stop_[0]);
  ::close(stop_[1]);
}

void FileDrain::drain() {
  alignas(inotify_event) char events[4096];
  while (true) {
    pollfd ready[2] = {{notices_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A stop request wins over pending events.
    if (ready[1].revents != 0) return;
    const ssize_t length = ::read(notices_, events, sizeof events);
    if (length <= 0) continue;
    // A set checks each file once, however many events one read held.
    std::set<std::string> written;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && names_.contains(event->name)) written.insert(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    for (const std::string& name : written) {
      const std::filesystem::path file = folder_ / name;
      struct stat info {};
      // A file that cannot be emptied now is tried again at its next write.
      if (::stat(file.c_str(), &info) != 0 || info.st_size <= limit_) continue;
      if (::truncate(file.c_str(), 0) != 0) continue;
    }
  }
}
