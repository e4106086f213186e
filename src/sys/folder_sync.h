#pragma once
// Making a folder's entries durable: a file created or renamed in a folder
// survives a power failure under its name only once the folder itself has
// been synced.
#include <optional>
#include <string>

#include "sys/file_error.h"

// Syncs the folder `folder` (fsync on the folder). On failure: the folder,
// "cannot save" and the system's reason.
std::optional<FileError> sync_folder(const std::string& folder);
// Syncs the folder that holds the file at `path`.
std::optional<FileError> sync_folder_of(const std::string& path);
