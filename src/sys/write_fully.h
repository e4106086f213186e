#pragma once
// The one write loop and the one read loop on a file descriptor that every
// file of the program shares: a short write or read is not an error, the
// rest follows it. (The console has its own, which may give up: see
// console_target.h.)
#include <sys/types.h>

#include <cstddef>
#include <string_view>

// Writes `text` to `fd` completely, retrying short writes and interrupted
// calls. On failure returns false with errno set.
bool write_fully(int fd, std::string_view text);

// How much one read takes where a file is read in pieces of which nothing
// needs more (a state file, the NUL bytes at a file's end): a reader that
// keeps nothing of them reads a file of any length in this much memory.
inline constexpr size_t kReadChunk = size_t{16} * 1024;

// Reads `count` bytes at `offset` of `fd` into `out`, or as many as there
// are before the file's end, retrying short reads and interrupted calls.
// Returns how many, or -1 with errno set.
ssize_t read_at_most(int fd, char* out, size_t count, off_t offset);
// As read_at_most, but all `count` bytes or false: errno is EIO when the
// file ends before them.
bool read_fully(int fd, char* out, size_t count, off_t offset);
