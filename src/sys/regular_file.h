#pragma once
// Opening the program's files without side effects: what is at a name is
// looked at before anything is opened for use, and only a regular file is.
// So a FIFO's waiting partner is neither released nor blocked, a device is
// never started, and a terminal never becomes the controlling terminal.
#include <sys/types.h>

#include <string>

// What open_regular_file found at a name.
enum class Found {
  kRegularFile,  // opened
  kNothing,      // nothing at the end of the name's links (ENOENT)
  kOther,        // a FIFO, a device, a socket, a folder: not opened
  kError,        // the system refused; `error_number` says why
};

struct OpenedFile {
  int fd = -1;
  Found found = Found::kError;
  int error_number = 0;
};

// Opens the regular file at `path` (links followed) with `flags`, always
// with O_CLOEXEC and O_NOCTTY. The name is first opened for nothing but a
// look (O_PATH), and only a regular file found there is then opened with
// `flags`, through that same descriptor, so that nothing put at the name in
// between is opened instead.
OpenedFile open_regular_file(const std::string& path, int flags);

// Creates a new regular file at `path` with `flags` and `mode`, exclusively:
// whatever is at the name (a link too) makes it fail with EEXIST, never
// opened. Returns the descriptor, or -1 with errno set.
int create_regular_file(const std::string& path, int flags, mode_t mode);
