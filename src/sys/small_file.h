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
// Anything but a regular file (a link is followed) is refused without being
// opened (see open_regular_file): a FIFO, a device, a socket or a folder
// gives kNotRegularFile, a link to nothing (a file on a drive not mounted,
// say) kLinkToNothing.
std::optional<FileError> read_in_chunks(const std::string& path,
                                        const std::function<bool(std::string_view)>& take,
                                        bool& absent);

// Whether a save makes its rename durable in another folder, where a link
// leads (the working folder is synced at the end of the run).
enum class Durability {
  kCached,   // the rename reaches the disk when the system likes
  kDurable,  // the folder of a linked file is synced
};

// Saves the small file at `path` as leveldb sets its CURRENT file, so that a
// kill or a power failure at any instant leaves either the old or the new
// text whole: the new text goes to a new temporary file beside the real file
// ("<file>.tmp-" and six letters, created exclusively: nothing found at any
// name is followed, reused or removed), which is synced and renamed over it,
// taking its mode, and its owner where the system allows it. A link at
// `path`, or a chain of links, is followed to the real file and kept; a link
// to nothing is an error. A file its owner made read-only is not saved
// ("Permission denied"; root may write it), nor is anything but a regular
// file ("not a regular file"): a FIFO, a device. On failure: {path,
// kCannotSave, reason}.
std::optional<FileError> save_small_file(const std::string& path, std::string_view content,
                                         Durability durability = Durability::kCached);
