#pragma once
// Keeps the files a test does not read from filling the disk: whenever one
// of them is written and holds more than a limit, it is emptied. The
// calculator appends to its files (O_APPEND), so it goes on writing at the
// new end, without a hole. Woken by the system's notice of each write
// (inotify), not by a timer.
#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

class FileDrain {
 public:
  // Drains the files named `names` in `folder` (present or not yet) while
  // this object lives.
  FileDrain(std::filesystem::path folder, std::set<std::string> names, off_t limit);
  ~FileDrain();
  FileDrain(const FileDrain&) = delete;
  FileDrain& operator=(const FileDrain&) = delete;

 private:
  void drain();

  std::filesystem::path folder_;
  std::set<std::string> names_;
  off_t limit_;
  int notices_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};
