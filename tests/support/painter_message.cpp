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

std::string folder_in_use_message(const TempDir& dir) {
  return painter_message(std::filesystem::canonical(dir.path()).string(),
                         "folder in use: another process holds this folder's lock");
}
