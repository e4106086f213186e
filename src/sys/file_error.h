#pragma once
// The one shape of a failure at the bottom of the program: which file, what
// failed (a code that callers tell apart), and the system's reason. Every
// layer passes it on unchanged until it is reported as
// "painter: <file>: <what>: <reason>", the what from the table in
// file_error.cpp.
#include <string>
#include <string_view>

enum class FileErrorCode {
  kCannotOpen,
  kCannotRead,
  kCannotWrite,
  kCannotSave,
  kCannotCutTornEnd,
  kCannotLock,
  kFolderInUse,
  kBadStateFile,
  kDeletedOrReplaced,
  kRecordsMissing,  // a results file lacks records its state file promises
  // Refusals: the program leaves such a file as it found it.
  kNotRegularFile,  // a FIFO, a device, a socket, or a link to one
  kLinkToNothing,   // a link whose target does not exist
  kForeignEnd,      // the file ends in text this program did not write
  kInUse,           // another writer holds the file's lock
  kSameFile,        // another of the run's names leads to the same file
  kSameAsConsole,   // standard output or standard error is the file
};

struct FileError {
  std::string file;
  FileErrorCode code = FileErrorCode::kCannotOpen;
  std::string reason;  // the system's text for the error, or what is wrong; may be empty

  // The code's text: "cannot open", "not a regular file; not touched", ...
  std::string_view what() const;
};

// The code's text as the reason of another failure, without "; not touched":
// "not a regular file", "a link to nothing".
std::string_view file_error_text(FileErrorCode code);

// The failure `code` of `file` for the system's error number `error_number`.
FileError file_error(std::string file, FileErrorCode code, int error_number);
