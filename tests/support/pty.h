#pragma once
// A pseudo-terminal for tests that put the console on a terminal.

struct Pty {
  int master = -1;
  int slave = -1;
};

// A new pty whose slave end is in raw mode, so that it reads as written;
// slave -1 (errno set) when none can be had. Both ends close on exec.
Pty open_pty();
