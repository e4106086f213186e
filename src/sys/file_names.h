#pragma once
// The names of a thread's files, in the working folder, and of the temporary
// files beside them: every file name the program makes is made here.
#include <string>
#include <string_view>

// The prefixes of the state files and the history logs.
inline constexpr std::string_view kStateFilePrefix = "current";
inline constexpr std::string_view kHistoryLogPrefix = "log_ini";

// "<prefix><number><extension>".
inline std::string numbered_file_name(std::string_view prefix, int number,
                                      std::string_view extension) {
  std::string name(prefix);
  name += std::to_string(number);
  name += extension;
  return name;
}

// "<prefix><a>.ini": the state file of thread `a` (0 to 7).
inline std::string state_file_name(std::string_view prefix, int a) {
  return numbered_file_name(prefix, a, ".ini");
}
// "<prefix><a>.txt": the history log of thread `a`.
inline std::string history_log_name(std::string_view prefix, int a) {
  return numbered_file_name(prefix, a, ".txt");
}
// "results<a + 1>.txt": the results file of thread `a`, numbered from 1.
inline std::string results_file_name(int a) { return numbered_file_name("results", a + 1, ".txt"); }
// "<target>.tmp-<letters>": a temporary file beside `target`.
inline std::string temporary_file_name(std::string_view target, std::string_view letters) {
  std::string name(target);
  name += ".tmp-";
  name += letters;
  return name;
}
