#pragma once
// The program's command line. The calculation itself takes no arguments; the
// few the program understands answer a question and end it before anything
// touches the working folder, so that `painter --help` typed in any folder
// cannot start a run that writes gigabytes there.
//
//   (none)          run the calculation
//   --check [DIR]   audit the folder DIR (default: the current one), read only
//   --help, -h      the usage text on standard output, exit code 0
//   --version       "painter <version>" on standard output, exit code 0
//   anything else   one line on standard error, exit code 2
#include <optional>
#include <string>

// Answers the command line `argv[0 .. argc)`. Without arguments returns
// nullopt: the caller runs the calculation. For --check returns nullopt with
// `check_folder` set to the folder to audit. Otherwise writes the usage, the
// version or the complaint and returns the exit code (see exit_status.h).
// Reads, creates and
// changes no file.
std::optional<int> answer_command_line(int argc, const char* const argv[],
                                       std::optional<std::string>& check_folder);
