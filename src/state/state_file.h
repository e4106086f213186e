#pragma once
// The state file of one thread: three whitespace-separated signed 64-bit
// integers (begin, current, end), written one per line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct StatePositions {
  std::int64_t begin_pos = 0;
  std::int64_t current_pos = 0;
  std::int64_t end_pos = 0;
};

// What reading a state file found.
struct StateReading {
  enum Kind { kAbsent, kPositions, kBad } kind = kAbsent;
  StatePositions positions;
  std::string what;    // for kBad: "cannot read" or "bad state file"
  std::string reason;  // for kBad: the system's reason or what is wrong
};

// Reads the text of a state file piece by piece, as a formatted stream
// extraction reads three integers: any amount of white space before each, an
// optional sign, decimal digits. It holds no text, only where it stands, so a
// file is read in chunks of any size (a number split between two chunks reads
// the same) and the reading stops as soon as the outcome is known.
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
  enum class Stage { kBlank, kSign, kDigits };
  void end_field();
  void refuse(const char* what);

  Stage stage_ = Stage::kBlank;
  int field_ = 0;  // 0, 1, 2: the number being read
  bool negative_ = false;
  bool out_of_range_ = false;
  std::uint64_t magnitude_ = 0;
  std::int64_t numbers_[3] = {};
  bool done_ = false;
  std::optional<StatePositions> positions_;
  std::string problem_;
};

// Parses the text of a state file. Blank text means a fresh start (nullopt
// with empty `problem`); three integers, each read like a formatted stream
// extraction, give the positions; anything else sets `problem`. Text after
// the third number is ignored.
std::optional<StatePositions> parse_state_text(std::string_view text, std::string& problem);

// Reads and parses the state file at `path`. An absent or blank file is kAbsent.
// Anything but a regular file (a link is followed) is refused at once, without
// waiting on it: a FIFO or a device is not a state file. The file is read in
// chunks until its three numbers are known, however much blank text or
// however long a rest it holds.
StateReading read_state_file(const std::string& path);

// The file's content for the three positions: each number on its own line.
std::string format_state_text(const StatePositions& positions);

// Replaces the content of `path` so that a kill at any instant leaves either
// the old or the new content whole: the new text goes to a temporary file
// beside the target, synced, which is then renamed over it, so that a power
// failure too leaves one of the two whole (the rename itself is durable once
// the folder is synced). Whatever is found at the temporary file's name (a
// file a kill left, or a link someone planted) is removed, never opened, and
// the temporary file is created anew. A symbolic link at `path` is followed
// and kept; a target that is not a regular file (a device, say) is written in
// place, without waiting on it. Returns the system's reason on failure,
// nullopt on success.
std::optional<std::string> replace_file(const std::string& path, std::string_view content);

// Saves a state file with the guarantee of replace_file, but mostly without
// its cost: renaming a new file over the old one takes the folder's lock and,
// on ext4, starts writing the new file out, which serialises the threads of a
// run. A text at least as long as the file's content (the usual case, since
// positions only grow) is written over it in place, with one write inside the
// first page, which a kill cannot tear and which leaves no old byte behind.
// Anything else goes through replace_file. A file its owner made read-only
// (the in-place open is refused for its permissions) is not saved at all:
// replacing it through a rename would overrule its owner. With `durable`,
// the text written in place is synced too (fdatasync), and a failed sync
// sends the save through replace_file as well.
std::optional<std::string> save_state_file(const std::string& path, std::string_view content,
                                           bool durable = false);
