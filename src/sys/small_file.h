#pragma once
// Small files read and saved whole: a thread's state file.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sys/file_error.h"

// Reads the file at `path` in chunks, handing each to `take`, which returns
// true once it needs no more; the file's end is handed over as an empty
// piece. A file that does not exist sets `absent` and hands over nothing.
// Anything but a regular file (a link is followed) is refused at once,
// without waiting on it: a FIFO or a device gives kNotRegularFile, a folder
// "cannot read: Is a directory", a link to nothing (a file on a drive not
// mounted, say) kLinkToNothing.
std::optional<FileError> read_in_chunks(const std::string& path,
                                        const std::function<bool(std::string_view)>& take,
                                        bool& absent);

// Whether a save waits until its text is on the disk.
enum class Durability {
  kCached,   // the system writes it out when it likes
  kDurable,  // synced before the save returns
};

// Saves the small file at `path` so that a kill or a power failure at any
// instant leaves either the old or the new text whole (the leveldb CURRENT
// file's discipline). A link at `path`, or a chain of links, is followed to
// the real file and kept; a link to nothing is an error. Its rules:
// - a text exactly as long as the file's content (the usual case for a state
//   file: a position keeps its number of digits for long stretches) is
//   written over it in place, with one write inside the first page, which a
//   kill cannot tear and which leaves no old byte behind;
// - a text of another length goes to a new temporary file beside the real
//   file ("<file>.tmp-" and six letters, created exclusively: nothing found
//   at any name is followed, reused or removed), synced, which is renamed
//   over it, taking its mode, and its owner where the system allows it.
//   Written in place, a longer text could be left cut at the old length by a
//   power failure, a shorter one would leave old bytes after it;
// - a file its owner made read-only is not saved ("Permission denied"), nor
//   is anything but a regular file ("not a regular file"): a FIFO, a device;
// - with kDurable the text written in place is synced too (a failed sync
//   sends the save through a new file), and the folder of a real file
//   reached through a link is synced.
// On failure: {path, kCannotSave, reason}.
std::optional<FileError> save_small_file(const std::string& path, std::string_view content,
                                         Durability durability = Durability::kCached);
