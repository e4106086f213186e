// The way a console stream is written without blocking, chosen once from
// what the descriptor is.
#include "sys/console_target.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>

ConsoleTarget::ConsoleTarget(int fd) : fd_(fd), is_terminal_(::isatty(fd) == 1) {
  struct stat status {};
  // A descriptor that cannot even be examined is written as it is: its
  // write tells what is wrong.
  if (::fstat(fd, &status) != 0) return;
  if (S_ISSOCK(status.st_mode)) {
    way_ = Way::kSocket;
  } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
      way_ = Way::kOwnDescription;
      fd_ = own;
      own_fd_ = true;
    } else {
      // Also a pipe whose reader is gone (ENXIO): the first write gets
      // EPIPE, as through the shared descriptor.
      way_ = Way::kPolled;
    }
  }
}

ConsoleTarget::~ConsoleTarget() {
  if (own_fd_) ::close(fd_);
}

size_t ConsoleTarget::write(std::string_view text, int wake, int* error,
                            const std::function<void()>& before_wait,
                            std::chrono::milliseconds lasting) {
  *error = 0;
  size_t written = 0;
  // before_wait is called before the first wait, and once more in a wait
  // that lasts.
  int calls_due = before_wait ? 2 : 0;
  while (written < text.size()) {
    if (way_ == Way::kPolled && !wait_for_room(wake, before_wait, &calls_due, lasting)) break;
    const ssize_t put_now = put(text.substr(written));
    if (put_now > 0) {
      written += static_cast<size_t>(put_now);
    } else if (put_now < 0 && errno == EINTR) {
      continue;
    } else if (put_now < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A polled descriptor too may have been made non-blocking by the
      // process that shares it.
      if (way_ != Way::kPolled && !wait_for_room(wake, before_wait, &calls_due, lasting)) break;
    } else {
      *error = put_now == 0 ? EIO : errno;
      break;
    }
  }
  return written;
}

bool ConsoleTarget::wait_for_room(int wake, const std::function<void()>& before_wait,
                                  int* calls_due, std::chrono::milliseconds lasting) const {
  pollfd watched[2] = {{fd_, POLLOUT, 0}, {wake, POLLIN, 0}};
  // A look without waiting first, where something is to be done before a
  // wait; then a wait as long as `lasting`, where something is to be done
  // when it lasts.
  const auto timeout_for = [lasting](int due) {
    return due == 2 ? 0 : due == 1 ? static_cast<int>(lasting.count()) : -1;
  };
  int timeout = timeout_for(*calls_due);
  while (true) {
    const int ready = ::poll(watched, wake >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && timeout >= 0) {
      --*calls_due;
      before_wait();
      timeout = timeout_for(*calls_due);
      continue;
    }
    // Room, an error or a hang-up: the next write tells which. A failing
    // poll is left to the write too. Otherwise the waits ended.
    return ready < 0 || watched[0].revents != 0;
  }
}

ssize_t ConsoleTarget::put(std::string_view text) const {
  switch (way_) {
    case Way::kSocket:
      return ::send(fd_, text.data(), text.size(), MSG_DONTWAIT);
    case Way::kPolled:
      // A pipe with room takes PIPE_BUF bytes without blocking.
      return ::write(fd_, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
    case Way::kPlain:
    case Way::kOwnDescription:
      break;
  }
  return ::write(fd_, text.data(), text.size());
}
