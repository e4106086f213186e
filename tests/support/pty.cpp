/*
 * Opens a pseudo-terminal pair and puts the slave end in raw mode. If a step fails before the
 * slave is opened, the pair is returned with slave still -1.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

Pty open_pty() {
  Pty pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 ||
      ::ptsname_r(pty.master, name, sizeof name) != 0) {
    return pty;
  }
  pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios modes{};
  if (pty.slave >= 0 && ::tcgetattr(pty.slave, &modes) == 0) {
    ::cfmakeraw(&modes);
    ::tcsetattr(pty.slave, TCSANOW, &modes);
  }
  return pty;
}
