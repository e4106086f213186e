#pragma once
// A socket file: what a server leaves at a name it binds. Nobody listens
// once the socket's descriptor is closed, and the file stays at the name.
#include <filesystem>

// Binds a Unix socket to `path` and closes it. False, with errno kept from
// the call that failed, where the system refuses (a path too long for a
// socket address among them).
bool make_socket_file(const std::filesystem::path& path);
