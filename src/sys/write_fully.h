#pragma once
// The one write loop on a file descriptor that every writer of the program
// shares: a short write is not an error, the rest is written after it.
#include <string_view>

// Writes `text` to `fd` completely, retrying short writes and interrupted
// calls. On failure returns false with errno set.
bool write_fully(int fd, std::string_view text);

// The same for a descriptor the program did not open itself (the console):
// its parent may have made it non-blocking, so "try again" is not a failure
// but a wait until the descriptor takes more.
bool write_fully_waiting(int fd, std::string_view text);
