/*
 * Makes a unique folder with mkdtemp, under /dev/shm or the system temporary folder, and deletes
 * it recursively when the TempDir goes. WorkingDirectory changes the process's working directory
 * and restores the previous one on destruction.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// /dev/shm where it is a folder this process may write in, else TMPDIR or /tmp.
std::filesystem::path memory_folder() {
  // The base is decided once per process, so every memory TempDir shares it.
  static const std::filesystem::path folder = [] {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code ec;
    // The error_code form keeps a missing /dev/shm from throwing. Creating a folder inside it
    // needs both write and search permission.
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) {
      return shm;
    }
    return std::filesystem::temp_directory_path();
  }();
  return folder;
}

}  // namespace

TempDir::TempDir(Where where) {
  const std::filesystem::path base =
      where == Where::kMemory ? memory_folder() : std::filesystem::temp_directory_path();
  // mkdtemp replaces the six Xs in place, which is why the pattern is held in a mutable string.
  std::string pattern = (base / "painter-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Removal errors are swallowed so that the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << content;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::exists(const std::string& name) const {
  // symlink_status makes a dangling link count as present.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& path)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() { std::filesystem::current_path(previous_); }

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}
