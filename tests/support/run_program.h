#pragma once
// Runs the real calculator executable in a folder, as a user would.
#include <sys/types.h>

#include <filesystem>
#include <string>

struct ProgramRun {
  int exit_code = -1;  // -1 when killed by a signal
  std::string out;     // standard output
  std::string err;     // standard error
};

// The path of the built executable under test.
std::string painter_executable();

// Runs the calculator in `folder` to its end and returns what it printed.
ProgramRun run_painter(const std::filesystem::path& folder);

// Starts the calculator in `folder` without waiting, its output discarded.
pid_t start_painter(const std::filesystem::path& folder);

// Starts the calculator in `folder` without waiting, its standard output and
// error going to the files `out_file` and `err_file` (/dev/null discards).
pid_t start_painter(const std::filesystem::path& folder, const std::string& out_file,
                    const std::string& err_file);

// Starts the calculator in `folder` with its standard output going into a
// pipe whose reading end it returns in `*out_pipe`; standard error is
// discarded. A run blocks once the pipe is full and nobody reads it.
pid_t start_painter_into_pipe(const std::filesystem::path& folder, int* out_pipe);

// Waits for a started calculator; its exit code, -1 when killed by a signal.
int wait_painter(pid_t pid);
