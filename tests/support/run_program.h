#pragma once
// Runs the real calculator executable in a folder, as a user would.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
  int exit_code = -1;  // -1 when killed by a signal
  std::string out;     // standard output
  std::string err;     // standard error
};

// The path of the built executable under test.
std::string painter_executable();

// Runs the calculator in `folder` to its end and returns what it printed.
ProgramRun run_painter(const std::filesystem::path& folder);
// The same with command-line arguments after the program's name.
ProgramRun run_painter(const std::filesystem::path& folder,
                       const std::vector<std::string>& arguments);

// Starts the calculator in `folder` without waiting, its output discarded.
pid_t start_painter(const std::filesystem::path& folder);

// How a start differs from an ordinary one, for the tests of what cron jobs,
// process managers and shared folders do to a batch program.
struct RunEnvironment {
  // Started with standard output or standard error closed (`>&-`, `2>&-`).
  bool stdout_closed = false;
  bool stderr_closed = false;
  // When >= 0, standard output is this descriptor (a pipe, /dev/full) and is
  // not captured; the descriptor is closed here once the program has started.
  int stdout_fd = -1;
  // When set, the program runs as this user and group (this process must be
  // root to switch).
  std::optional<uid_t> user;
  std::optional<gid_t> group;
  // Called here while the program runs, before waiting for it (to read the
  // pipe it writes to, say).
  std::function<void()> while_running;
};

// Runs the calculator in `folder` to its end in that environment and returns
// what it printed on the outputs that were captured.
ProgramRun run_painter_in(const std::filesystem::path& folder, const RunEnvironment& environment);
