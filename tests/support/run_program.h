#pragma once
// Runs the real calculator executable in a folder, as a user would.
#include <sys/types.h>

#include <filesystem>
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
