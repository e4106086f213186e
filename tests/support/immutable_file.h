#pragma once
// A file's immutable attribute (chattr +i / -i): the one thing that keeps
// even root from writing, renaming over or deleting a file.
#include <filesystem>

// Sets or clears the attribute. False, with errno kept from the call that
// failed, where the file system or the process's capabilities refuse.
bool set_immutable(const std::filesystem::path& file, bool on);

// Clears the attribute again when it goes, so that the test's folder can be
// deleted.
class ImmutableFile {
 public:
  explicit ImmutableFile(std::filesystem::path file);
  ~ImmutableFile();
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  // Sets the attribute; false (errno set) where refused.
  bool set();

 private:
  std::filesystem::path file_;
  bool set_ = false;
};
