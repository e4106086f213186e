#pragma once
// The names of a thread's files, in the working folder, and of the temporary
// files beside them: every file name the program makes is made here.
#include <string>
#include <string_view>

// The prefixes of the state files and the history logs.
inline constexpr std::string_view kStateFilePrefix = "current";
inline constexpr std::string_view kHistoryLogPrefix = "log_ini";

// "<prefix><a>.ini": the state file of thread `a` (0 to 7).
std::string state_file_name(std::string_view prefix, int a);
// "<prefix><a>.txt": the history log of thread `a`.
std::string history_log_name(std::string_view prefix, int a);
// "results<a + 1>.txt": the results file of thread `a`, numbered from 1.
std::string results_file_name(int a);
// "<target>.tmp-<letters>": a temporary file beside `target`.
std::string temporary_file_name(std::string_view target, std::string_view letters);
