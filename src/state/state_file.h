#pragma once
// The state file of one thread: three whitespace-separated signed 64-bit
// integers (begin, current, end), written one per line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sys/file_error.h"
#include "sys/small_file.h"

// The number of paintings of the built-in graph, 6^18: no position of a walk
// and no end of a range lies beyond it.
inline constexpr std::int64_t kLastPosition = 101559956668416;

struct StatePositions {
  std::int64_t begin_pos = 0;
  std::int64_t current_pos = 0;
  std::int64_t end_pos = 0;
};

// Reads the text of a state file token by token, as a formatted stream
// extraction reads three integers: any amount of white space before each, an
// optional sign, decimal digits. Stricter than the stream, each number must
// end at white space or at the end of the text, and none may lie above
// kLastPosition; the problem names the field that breaks a rule. The text
// comes in pieces of any size (a number split between two reads the same),
// it keeps no more of it than a token's first digits, and the reading stops
// as soon as the outcome is known.
class StateTextParser {
 public:
  // Takes the next piece of the text. Returns true once the outcome is known:
  // the rest of the text cannot change it and need not be read.
  bool feed(std::string_view piece);
  // Ends the text (the end of the file).
  void finish();
  bool done() const { return done_; }

  // Once done: the positions, or nullopt with `problem()` saying what is
  // wrong; nullopt with an empty problem for blank text (a fresh start).
  const std::optional<StatePositions>& positions() const { return positions_; }
  const std::string& problem() const { return problem_; }

 private:
  // Judges the token read whole: a number for the next field, or a refusal.
  void end_token();
  // Judges the start of a token that a piece's end cut.
  void cut_token();
  void refuse(const char* what);

  std::string token_;  // the start of a token that a piece's end cut
  int field_ = 0;      // 0, 1, 2: the number being read
  std::int64_t numbers_[3] = {};
  bool done_ = false;
  std::optional<StatePositions> positions_;
  std::string problem_;
};

// Reads and parses the state file at `path` into `positions`: nullopt for an
// absent or blank file (a fresh start). What open_for_reading refuses (see
// regular_file.h) is no state file, and a link to nothing no fresh start.
// The file is read in chunks until its three numbers are known, however much
// blank text or however long a rest it holds. Every
// refusal is a "bad state file" with the reason: "not a regular file",
// "cannot read: <the system's reason>", "fewer than three numbers", ...
// The file is found through `file`, which holds it for the saves of the run
// (see SmallFile): one that another writer holds is refused too.
std::optional<FileError> read_state_file(SmallFile& file, const std::string& path,
                                         std::optional<StatePositions>& positions);

// The file's content for the three positions: each number on its own line.
std::string format_state_text(const StatePositions& positions);
