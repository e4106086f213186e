#pragma once
// Making a folder's entries durable: a file created or renamed in a folder
// survives a power failure under its name only once the folder itself has
// been synced.
#include <string>

// Syncs the folder `folder` (fsync on the folder). On failure returns false
// with errno set.
bool sync_folder(const std::string& folder);
