// Problems as "<file>:<line>: <what>", the form compilers and grep use.
#include "check/problem_list.h"

// Every problem is counted, but only the first kShownProblems are turned into text, so
// append_problems can report how many were dropped.
void ProblemList::add(size_t line, std::string_view what) {
  if (count_++ < kShownProblems) shown_.push_back(where(line) + std::string(what));
}

// Notes are capped at kShownProblems too but not counted, so notes past the cap are dropped
// without a "more" line.
void ProblemList::add_note(size_t line, std::string_view what) {
  if (notes_.size() < kShownProblems) notes_.push_back(where(line) + std::string(what));
}

void ProblemList::append_problems(std::string& out) const {
  for (const std::string& problem : shown_) out += problem + "\n";
  if (count_ > shown_.size()) {
    out += file_ + ": " + std::to_string(count_ - shown_.size()) + " more problems not shown\n";
  }
}

void ProblemList::append_notes(std::string& out) const {
  for (const std::string& note : notes_) out += "note: " + note + "\n";
}

std::string ProblemList::where(size_t line) const {
  return line == 0 ? file_ + ": " : file_ + ":" + std::to_string(line) + ": ";
}

void note_nul_tail(std::uint64_t nul_bytes, size_t line, ProblemList& problems) {
  if (nul_bytes == 0) return;
  problems.add_note(line, std::to_string(nul_bytes) +
                              " NUL bytes at the end (what a power failure can leave), which "
                              "the next start cuts");
}
