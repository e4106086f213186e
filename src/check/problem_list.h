#pragma once
// What an audit found in one file: the problems, each naming the file, the
// line and what is wrong, and the notes, which are information only (a torn
// end that the next start cuts). A damaged file can hold millions of
// problems, so only the first kShownProblems are kept as text; the rest are
// counted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ProblemList;

// Notes `nul_bytes` NUL bytes at the end of the file, from `line` on, when
// there are any: a torn end that the next start cuts (see sys/nul_tail.h).
void note_nul_tail(std::uint64_t nul_bytes, size_t line, ProblemList& problems);

class ProblemList {
 public:
  static constexpr size_t kShownProblems = 20;

  explicit ProblemList(std::string file) : file_(std::move(file)) {}

  const std::string& file() const { return file_; }
  // A problem at `line` (1 for the first; 0 when no line is to blame).
  void add(size_t line, std::string_view what);
  void add_note(size_t line, std::string_view what);
  size_t count() const { return count_; }

  // Appends the problems as the report prints them, one per line,
  // "<file>:<line>: <what>", then how many more there are, if any.
  void append_problems(std::string& out) const;
  // Appends the notes, one per line, "note: <file>:<line>: <what>".
  void append_notes(std::string& out) const;

 private:
  std::string where(size_t line) const;

  std::string file_;
  std::vector<std::string> shown_;
  std::vector<std::string> notes_;
  size_t count_ = 0;
};
