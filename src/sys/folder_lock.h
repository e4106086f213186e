#pragma once
// One run per working folder. Two runs in one folder would append to the same
// results files and overwrite each other's state files, so a run first takes
// an exclusive advisory lock (flock) on the folder itself and holds it until
// the process ends. The system drops the lock with the process, however it
// ends, so a killed run leaves nothing behind, and no file is added to the
// folder.
#include <filesystem>
#include <optional>

#include "sys/file_error.h"

// Takes the lock on the current working directory without waiting, for the
// rest of the process's life. Nullopt once it is held. Otherwise the failure,
// naming the folder: kFolderInUse when another run holds it, kCannotLock when
// the lock cannot be taken at all. Nothing is written to the folder either
// way.
std::optional<FileError> hold_working_folder();

// The working directory as an absolute path, for messages about the folder.
std::filesystem::path working_folder_name();
