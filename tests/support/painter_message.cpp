/*
 * Builds the exact standard-error lines a test compares with the calculator's output, each ending
 * in a newline.
 */
#include "support/painter_message.h"

#include <cstring>
#include <filesystem>
#include <string>

std::string painter_message(const std::string& file, const std::string& what) {
  return "painter: " + file + ": " + what + "\n";
}

std::string painter_message(const std::string& file, const std::string& what, int error_number) {
  return painter_message(file, what + ": " + std::strerror(error_number));
}

// The verb agrees with the count: 1 gives "its state file allows", and any other count gives the
// plural.
std::string threads_stopped_line(int failed) {
  return "painter: " + std::to_string(failed) +
         " of the 8 threads stopped on a file problem reported above; " +
         (failed == 1 ? "its state file allows" : "their state files allow") +
         " a resume: fix it and start again in this folder\n";
}

// canonical resolves links and relative parts of the folder's path, and throws if the folder no
// longer exists.
std::string folder_in_use_message(const TempDir& dir) {
  return painter_message(std::filesystem::canonical(dir.path()).string(),
                         "folder in use: another process holds this folder's lock");
}
