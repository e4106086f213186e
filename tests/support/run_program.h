#pragma once
// Runs the real calculator executable in a folder, as a user would, or as a
// cron job, a process manager or another user would start it.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
  int exit_code = -1;  // -1 when killed by a signal
  int killed_by = 0;   // the signal that killed it, 0 when it exited
  std::string out;     // standard output
  std::string err;     // standard error
};

// How a start differs from an ordinary one in a terminal.
struct RunEnvironment {
  // Command-line arguments after the program's name.
  std::vector<std::string> arguments;
  // Started with standard output or standard error closed (`>&-`, `2>&-`).
  bool stdout_closed = false;
  bool stderr_closed = false;
  // When >= 0, standard output is this descriptor (a pipe, /dev/full) and is
  // not captured; the descriptor is closed here once the program has started.
  int stdout_fd = -1;
  // The same for standard error.
  int stderr_fd = -1;
  // Started as the leader of a session of its own, without a controlling
  // terminal (setsid), as a service manager starts it.
  bool new_session = false;
  // When set, the program runs as this user and group (this process must be
  // root to switch).
  std::optional<uid_t> user;
  std::optional<gid_t> group;
  // When set, the program runs at this niceness (its threads inherit it), so
  // that a test racing it to a point in its walk wins on a busy machine.
  std::optional<int> niceness;
  // Signals the program finds pending and blocked when it starts, as a
  // parent that blocked them can leave them: the child raises them, blocked,
  // before it executes the program, and they survive the exec.
  std::vector<int> pending_signals;
  // Called here with the program's process id while it runs, before waiting
  // for it (to read the pipe it writes to, or to send it a signal, say).
  std::function<void(pid_t)> while_running;
};

// The path of the built executable under test.
std::string painter_executable();

// Runs the calculator in `folder` to its end and returns what it printed on
// the outputs that were captured (those not closed or given).
ProgramRun run_painter_in(const std::filesystem::path& folder, const RunEnvironment& environment);
// An ordinary run, without and with command-line arguments.
ProgramRun run_painter(const std::filesystem::path& folder);
ProgramRun run_painter(const std::filesystem::path& folder,
                       const std::vector<std::string>& arguments);

// Starts the calculator in `folder` without waiting, its standard output and
// error going to the files `out_file` and `err_file` (by default discarded).
pid_t start_painter(const std::filesystem::path& folder, const std::string& out_file = "/dev/null",
                    const std::string& err_file = "/dev/null");

// Starts the calculator in `folder` with its standard output going into a
// pipe whose reading end it returns in `*out_pipe`; standard error is
// discarded. A run blocks once the pipe is full and nobody reads it.
pid_t start_painter_into_pipe(const std::filesystem::path& folder, int* out_pipe);

// Waits for a started calculator; its exit code, -1 when killed by a signal.
int wait_painter(pid_t pid);
