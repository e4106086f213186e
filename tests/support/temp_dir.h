#pragma once
// A fresh temporary folder for one test, deleted with everything in it at the
// end. `TempDir::Enter` also makes it the working directory for the test's
// lifetime, since the calculator writes its files there.
//
// The folder is made in memory (/dev/shm) where the machine has it: the
// program syncs its files at every start and checkpoint, and on a real disk
// the tests would spend most of their time waiting for those syncs, which
// no assertion looks at. The sync calls are made all the same. A test that
// needs what a memory file system may lack (the immutable flag) asks for a
// folder on disk, under TMPDIR or /tmp.
#include <filesystem>
#include <set>
#include <string>

class TempDir {
 public:
  enum class Where { kMemory, kDisk };

  explicit TempDir(Where where = Where::kMemory);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes `content` to the file `name` in the folder.
  void write(const std::string& name, const std::string& content) const;
  // Reads the file `name`; empty when absent.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The names in `folder`, links and all.
std::set<std::string> names_in(const std::filesystem::path& folder);

// Makes a folder the working directory while it lives.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& path);
  ~WorkingDirectory();

 private:
  std::filesystem::path previous_;
};
