#pragma once
// The lines the calculator writes on standard error about a file:
// "painter: FILE: WHAT" or "painter: FILE: WHAT: REASON", REASON the
// system's text for an error number.
#include <string>

#include "support/temp_dir.h"

// The line for `file`, with its newline; `what` says it all.
std::string painter_message(const std::string& file, const std::string& what);
// The same with the reason `error_number` gives.
std::string painter_message(const std::string& file, const std::string& what, int error_number);
// The last line of a run in which `failed` (> 0) of the eight threads
// stopped on a file problem.
std::string threads_stopped_line(int failed);
// The refusal of a run or a check in a folder whose lock another process
// holds.
std::string folder_in_use_message(const TempDir& dir);
