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

// Parses the text of a state file. Blank text means a fresh start (nullopt
// with empty `problem`); three integers, each read like a formatted stream
// extraction, give the positions; anything else sets `problem`. Text after
// the third number is ignored.
std::optional<StatePositions> parse_state_text(std::string_view text, std::string& problem);

// Reads and parses the state file at `path`. An absent or blank file is kAbsent.
StateReading read_state_file(const std::string& path);

// The file's content for the three positions: each number on its own line.
std::string format_state_text(const StatePositions& positions);

// Replaces the content of `path` so that a kill at any instant leaves either
// the old or the new content whole: the new text goes to a temporary file
// beside the target, synced, which is then renamed over it, so that a power
// failure too leaves one of the two whole (the rename itself is durable once
// the folder is synced). A symbolic link is
// followed and kept; a target that is not a regular file (a device, say) is
// written in place. Returns the system's reason on failure, nullopt on success.
std::optional<std::string> replace_file(const std::string& path, std::string_view content);

// Saves a state file with the guarantee of replace_file, but mostly without
// its cost: renaming a new file over the old one takes the folder's lock and,
// on ext4, starts writing the new file out, which serialises the threads of a
// run. A text at least as long as the file's content (the usual case, since
// positions only grow) is written over it in place, with one write inside the
// first page, which a kill cannot tear and which leaves no old byte behind.
// Anything else goes through replace_file. With `durable`, the text written
// in place is synced too (fdatasync), and a failed sync sends the save
// through replace_file as well.
std::optional<std::string> save_state_file(const std::string& path, std::string_view content,
                                           bool durable = false);
