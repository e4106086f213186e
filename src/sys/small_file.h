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

// Reads the file at `path` in chunks, handing each to `take`, which returns
// true once it needs no more; the file's end is handed over as an empty
// piece. A file that does not exist sets `absent` and hands over nothing.
// Anything but a regular file (a link is followed) is refused at once,
// without waiting on it: a FIFO or a device gives {path, kNotARegularFile,
// ""}, a folder "cannot read: Is a directory".
std::optional<FileError> read_in_chunks(const std::string& path,
                                        const std::function<bool(std::string_view)>& take,
                                        bool& absent);

// Replaces the content of `path` so that a kill at any instant leaves either
// the old or the new content whole: the new text goes to a temporary file
// beside the target, synced, which is then renamed over it, so that a power
// failure too leaves one of the two whole (the rename itself is durable once
// the folder is synced). Whatever is found at the temporary file's name (a
// file a kill left, or a link someone planted) is removed, never opened, and
// the temporary file is created anew. A symbolic link at `path` is followed
// and kept; a target that is not a regular file (a device, say) is written in
// place, without waiting on it. On failure: {path, "cannot save", reason}.
std::optional<FileError> replace_file(const std::string& path, std::string_view content);

// Saves a small file with the guarantee of replace_file, but mostly without
// its cost: renaming a new file over the old one takes the folder's lock and,
// on ext4, starts writing the new file out, which serialises the threads of a
// run. A text at least as long as the file's content (the usual case for a
// state file, since positions only grow) is written over it in place, with
// one write inside the first page, which a kill cannot tear and which leaves
// no old byte behind. Anything else goes through replace_file. A file its
// owner made read-only (the in-place open is refused for its permissions) is
// not saved at all: replacing it through a rename would overrule its owner.
// With `durable`, the text written in place is synced too (fdatasync), and a
// failed sync sends the save through replace_file as well.
std::optional<FileError> save_small_file(const std::string& path, std::string_view content,
                                         bool durable = false);
