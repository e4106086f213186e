#pragma once
// One run per working folder. Two runs in one folder would append to the same
// results files and overwrite each other's state files, so a run first takes
// an exclusive advisory lock (flock) on the folder itself and holds it until
// the process ends. The system drops the lock with the process, however it
// ends, so a killed run leaves nothing behind, and no file is added to the
// folder.
#include <filesystem>

// The exit code of a run refused because another run holds the folder.
inline constexpr int kExitFolderInUse = 3;

// Takes the lock on the current working directory without waiting, for the
// rest of the process's life. Returns 0 once it is held. Otherwise reports
// one line on standard error, naming the folder, and returns the exit code to
// stop with: kExitFolderInUse when another run holds the folder, 1 when the
// lock cannot be taken at all. Nothing is written to the folder either way.
int hold_working_folder();

// The working directory as an absolute path, for messages about the folder.
std::filesystem::path working_folder_name();
