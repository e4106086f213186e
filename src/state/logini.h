#pragma once
// The resume state of one thread: its three positions, restored from its
// state file at start and saved, with a block in its history log, at every
// save point. Its file work goes through `files`, which decides when the
// saves reach the disk (see ThreadFiles).
#include <array>
#include <cstdint>
#include <string>

#include "state/thread_files.h"

class logini {
 public:
  logini();
  logini(const logini&) = delete;
  logini& operator=(const logini&) = delete;

  // [0] names the state file, [1] the history log.
  std::array<std::string, 2> file_prefixes;
  std::int64_t begin_pos = 0;    // first index of this thread's sequence
  std::int64_t current_pos = 0;  // next index to check
  std::int64_t end_pos = 0;      // exclusive end of the index range; 0 = not yet known
  // The thread's files: results file, history log and state file.
  ThreadFiles files;

  // Restores the positions of thread `a` from its state file, or sets a, a, 0
  // when the file is absent or blank. A file that cannot be read or does not
  // hold three 64-bit integers is reported and gives false: that thread must
  // then leave its files alone and do no work.
  bool inite(int a);

  // Queues one save of the three positions: a history block and the state
  // file's text, with the save point's progress line. `a` is not read: the
  // files know the thread they were opened for (files.thread_index()).
  void autosave(int a);
  // Queues the saves of `count` save points `step` apart from current_pos
  // on, all within 64 bits, as many calls of autosave would; leaves
  // current_pos at the last.
  void autosave_stretch(std::uint64_t step, std::uint64_t count);

  std::string state_file_name(int a) const;
  std::string history_log_name(int a) const;
};
