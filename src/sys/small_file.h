#pragma once
// Small files read and replaced whole: a thread's state file. A replace
// never leaves a torn file: a kill at any instant, or a power failure, leaves
// the old text or the new one (the leveldb CURRENT file's discipline).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sys/file_error.h"

// What refusing anything but a regular file says.
inline constexpr char kNotARegularFile[] = "not a regular file";
// What refusing a link that leads to nothing says.
inline constexpr char kLinkToNothing[] = "a link to nothing";

// Reads the file at `path` in chunks, handing each to `take`, which returns
// true once it needs no more; the file's end is handed over as an empty
// piece. A file that does not exist sets `absent` and hands over nothing.
// Anything but a regular file (a link is followed) is refused at once,
// without waiting on it: a FIFO or a device gives {path, kNotARegularFile,
// ""}, a folder "cannot read: Is a directory", a link to nothing (a file on
// a drive not mounted, say) {path, kLinkToNothing, ""}.
std::optional<FileError> read_in_chunks(const std::string& path,
                                        const std::function<bool(std::string_view)>& take,
                                        bool& absent);

// Replaces the content of `path` so that a kill or a power failure at any
// instant leaves either the old or the new content whole: the new text goes
// to a new temporary file beside the real file, synced, which is then
// renamed over it (the rename itself is durable once the folder is synced).
// The temporary file has a name of its own ("<file>.tmp-" and six letters),
// created exclusively: nothing found at any name is followed, reused or
// removed. It takes the old file's mode, and its owner where the system
// allows it. A link at `path`, or a chain of links, is followed to the real
// file and kept; a link to nothing is an error. A real file that is not a
// regular one (a device, say) is written in place, without waiting on it.
// On failure: {path, "cannot save", reason}.
std::optional<FileError> replace_file(const std::string& path, std::string_view content);

// Saves a small file with the guarantee of replace_file, but mostly without
// its cost: renaming a new file over the old one takes the folder's lock and,
// on ext4, starts writing the new file out, which serialises the threads of a
// run. A text exactly as long as the file's content (the usual case for a
// state file: a position keeps its number of digits for long stretches) is
// written over it in place, with one write inside the first page, which a
// kill cannot tear and which leaves no old byte behind. A text of another
// length goes through replace_file: written in place, a longer text could be
// left cut at the old length by a power failure, a shorter one would leave
// old bytes after it. A file its owner made read-only (the in-place open is
// refused for its permissions) is not saved at all: replacing it through a
// rename would overrule its owner. With `durable`, the text written in place
// is synced too (fdatasync), a failed sync sends the save through
// replace_file as well, and the folder of a real file reached through a link
// is synced.
std::optional<FileError> save_small_file(const std::string& path, std::string_view content,
                                         bool durable = false);
