#pragma once
// A file's lines read in pieces through AppendFile::read_at: backwards from
// its end (a start looks for its last records there), or all of them from
// its start. A line longer than any the program writes is passed over.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "sys/append_file.h"

// A line longer than this is none of the program's (a record of the
// built-in graph is a few hundred bytes).
inline constexpr size_t kLongestLine = size_t{64} * 1024;

// The lines of a file from its end backwards, read `read_bytes` at a time.
class LinesFromEnd {
 public:
  LinesFromEnd(AppendFile& file, off_t length, size_t read_bytes);

  // The line before the one given last, without its newline: first the text
  // after the file's last newline (empty when the file ends in one). The
  // view lasts until the next call. False at the file's start, or when a
  // read failed (the file is then failed).
  bool previous(std::string_view& line);

 private:
  AppendFile& file_;
  const size_t read_bytes_;
  off_t start_;       // where text_ begins in the file
  std::string text_;  // its first end_ bytes are not given yet
  size_t end_ = 0;
  bool skipping_ = false;  // those bytes end a line too long to be ours
  bool done_ = false;
};

// Gives `take` each line of the file's first `length` bytes in order,
// without its newline, and last the text after the last newline (empty when
// the file ends in one); reads `read_bytes` at a time. False when a read
// failed (the file is then failed).
bool for_each_line(AppendFile& file, off_t length, size_t read_bytes,
                   const std::function<void(std::string_view line)>& take);
