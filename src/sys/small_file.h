#pragma once
// Small files read and saved whole: a thread's state file.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sys/file_error.h"

// Whether a save makes its rename durable in another folder, where a link
// leads (the working folder is synced at the end of the run).
enum class Durability {
  kCached,   // the rename reaches the disk when the system likes
  kDurable,  // the folder of a linked file is synced
};

// A small file that one writer holds for a whole run, such as a thread's
// state file: found and read at start, then saved whole, again and again,
// always to the same real file.
//
// Saved as leveldb sets its CURRENT file, so that a kill or a power failure
// at any instant leaves either the old or the new text whole: the new text
// goes to a new temporary file beside the real file ("<file>.tmp-" and six
// letters, created exclusively: nothing found at any name is followed,
// reused or removed), which is synced and renamed over it, taking its mode,
// and its owner where the system allows it. A link at the name, or a chain
// of links, is followed to the real file and kept. A file its owner made
// read-only is not saved ("Permission denied"; root may write it).
//
// One writer per file: the file at the real path is always locked (flock)
// by its writer, the one found as the new one saved, which is locked before
// its rename and held until the next save has renamed its own over it. A
// second writer, through any name, is refused ("in use by another writer").
class SmallFile {
 public:
  SmallFile() = default;
  SmallFile(const SmallFile&) = delete;
  SmallFile& operator=(const SmallFile&) = delete;
  ~SmallFile();

  // Finds the file at `path` and fixes the real file behind it, after any
  // links. When one is there, it is opened and locked; nothing at the name
  // (not even a link) sets `absent`, and the first save creates the file
  // there. Refusals as open_for_reading's (see regular_file.h), and kInUse
  // for a file another writer holds.
  std::optional<FileError> find(const std::string& path, bool& absent);
  // A file was found (or found absent) by find.
  bool found() const { return !real_.empty(); }
  // Hands the found file's text to `take` in chunks; `take` returns true once
  // it needs no more, and gets the file's end as an empty piece. Nothing for
  // an absent file.
  std::optional<FileError> read_in_chunks(const std::function<bool(std::string_view)>& take);
  // Saves `content` to the real file found. REQUIRES: find succeeded. A name
  // that leads elsewhere by now, or a file at the real path that is not the
  // one found or last saved here (deleted, or replaced by someone else's), is
  // not written: kDeletedOrReplaced. Other failures: {path, kCannotSave,
  // reason}.
  std::optional<FileError> save(std::string_view content,
                                Durability durability = Durability::kCached);

 private:
  void release();
  // The name still leads to the real file found, and that is still the file
  // held (or still nothing, where nothing was found).
  bool still_found() const;

  std::string path_;
  std::string real_;
  int held_ = -1;  // the file at real_, locked; -1 while none is there
};
