#pragma once
// The rules every open of the program's files keeps, written here once:
// - Only a regular file is opened. What is at a name is looked at before
//   anything is opened for use, so a FIFO's waiting partner is neither
//   released nor blocked, a device is never started, and a terminal never
//   becomes the controlling terminal.
// - A link to nothing (a file on a drive not mounted, say) is told from an
//   absent name, and its target is never created through it.
// - One writer per file: a writer locks its file (flock) and refuses a file
//   that another holds, through any name, from this run or another.
// - Two names or descriptors are one file when their device and inode are.
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "sys/file_error.h"

// What open_regular_file found at a name.
enum class Found {
  kRegularFile,    // opened
  kNothing,        // nothing at the name, not even a link
  kLinkToNothing,  // a link (or chain of links) whose end does not exist
  kOther,          // a FIFO, a device, a socket, a folder: not opened
  kError,          // the system refused; `error_number` says why
};

struct OpenedFile {
  int fd = -1;
  Found found = Found::kError;
  int error_number = 0;
};

// Opens the regular file at `path` (links followed) with `flags`, always
// with O_CLOEXEC and O_NOCTTY. The name is first opened for nothing but a
// look (O_PATH), and only a regular file found there is then opened with
// `flags`, through that same descriptor, so that nothing put at the name in
// between is opened instead.
OpenedFile open_regular_file(const std::string& path, int flags);

// Creates a new regular file at `path` with `flags` and `mode`, exclusively:
// whatever is at the name (a link too) makes it fail with EEXIST, never
// opened. Returns the descriptor, or -1 with errno set.
int create_regular_file(const std::string& path, int flags, mode_t mode);

// Opens the file at `path` for reading into `fd`: nothing at the name sets
// `absent` (fd stays -1); a FIFO, a device, a socket or a folder is refused
// with kNotRegularFile, a link to nothing with kLinkToNothing, a failure of
// the system is kCannotRead. The caller closes the descriptor.
std::optional<FileError> open_for_reading(const std::string& path, int& fd, bool& absent);

// Locks `fd` (flock `operation`: LOCK_EX or LOCK_SH) without waiting. On
// failure closes `fd` and returns `in_use` while another holds the lock,
// else the failure `code` of in_use.file with the system's reason.
std::optional<FileError> lock_or_refuse(int fd, int operation, FileError in_use,
                                        FileErrorCode code);

// Where the file behind `path` is, or would be created through it: the end
// of its chain of links (as the system follows them, at most 40), in its
// real folder, all links of the folders resolved.
std::string link_end(const std::string& path);

// A file by its device and inode.
struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};
inline FileId file_id(const struct stat& info) { return FileId{info.st_dev, info.st_ino}; }
