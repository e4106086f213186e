#pragma once
// One run per working folder. Two runs in one folder would append to the same
// results files and overwrite each other's state files, so a run first takes
// an exclusive advisory lock (flock) on the folder itself and holds it until
// the process ends. The system drops the lock with the process, however it
// ends, so a killed run leaves nothing behind, and no file is added to the
// folder.
#include <filesystem>
#include <optional>
#include <string>

#include "sys/file_error.h"

// Takes the lock on the current working directory without waiting, for the
// rest of the process's life. Nullopt once it is held. Otherwise the failure,
// naming the folder: kFolderInUse when another run holds it, kCannotRead when
// the folder cannot be opened for reading, kCannotLock when the lock cannot
// be taken at all. Nothing is written to the folder either way.
std::optional<FileError> hold_working_folder();

// As hold_working_folder, but a shared lock, for a reader of the folder's
// files that changes nothing: refused the same way while a run holds the
// folder, and while held no run can start there (several readers can).
std::optional<FileError> share_working_folder();

// The working directory as an absolute path, for messages about the folder.
std::filesystem::path working_folder_name();

// Makes `folder` the working directory, for a command that works in a
// folder it is given. On failure: {folder, kCannotOpen, reason}.
std::optional<FileError> change_working_folder(const std::string& folder);
