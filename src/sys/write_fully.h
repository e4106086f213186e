#pragma once
// The one write loop on a file descriptor that every file writer of the
// program shares: a short write is not an error, the rest is written after
// it. (The console has its own, which may give up: see console_target.h.)
#include <string_view>

// Writes `text` to `fd` completely, retrying short writes and interrupted
// calls. On failure returns false with errno set.
bool write_fully(int fd, std::string_view text);
