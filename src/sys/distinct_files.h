#pragma once
// A run's files must be as many files as it has names: two names that lead
// to one file (a hard link, a symbolic link, a folder shared through links)
// would have two writers cut and append the same file, and a console sent
// into one of them would mix its text into it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sys/file_error.h"

// For each of `names`, in order: its refusal when it leads to the same file
// as another of them (kSameFile) or as standard output or standard error
// (kSameAsConsole), nullopt for a name whose file is its own. A name leads to
// the file at the end of its links where one is there (compared by device
// and inode), and else to the real path where its file would be created.
std::vector<std::optional<FileError>> shared_files(const std::vector<std::string>& names);

// Which of `names` lead to the file that standard output or standard error
// writes into, as shared_files tells it.
struct ConsoleFiles {
  // Their places in `names`, in order.
  std::vector<size_t> names;
  // Standard error is one of those files: a refusal told there would be
  // written into it.
  bool standard_error_among = false;
};
ConsoleFiles console_files(const std::vector<std::string>& names);
