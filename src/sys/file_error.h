#pragma once
// The one shape of a failure at the bottom of the program: which file, what
// failed (a code that callers tell apart), and the system's reason. Every
// layer passes it on unchanged until it is reported as
// "painter: <file>: <text>" (see FileError::text).
//
// How failures travel: a call that opens, reads or saves once returns
// std::optional<FileError>; AppendFile, written many times before its owner
// looks, keeps its first failure (sticky) and is asked for it. Exceptions
// come only from the standard library (memory), and are caught where the
// model's file phases say a message is written by name. Besides what it
// reports, the console remembers that a failure happened, for the exit code.
#include <array>
#include <cstddef>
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

inline constexpr size_t kFileErrorCodeCount =
    static_cast<size_t>(FileErrorCode::kSameAsConsole) + 1;

// What a report says of a code. A refusal's report adds kNotTouched: the
// file is left as it was found.
struct FileErrorMessage {
  std::string_view text;
  bool refusal;
};
inline constexpr std::string_view kNotTouched = "; not touched";

// Indexed by code, in the enum's order.
inline constexpr std::array<FileErrorMessage, kFileErrorCodeCount> kFileErrorMessages{{
    {"cannot open", false},
    {"cannot read", false},
    {"cannot write", false},
    {"cannot save", false},
    {"cannot cut torn end", false},
    {"cannot lock", false},
    {"folder in use", false},
    {"bad state file", false},
    {"deleted or replaced during the run", false},
    {"records missing", false},
    {"not a regular file", true},
    {"a link to nothing", true},
    {"ends in text this program did not write", true},
    {"in use by another writer", true},
    {"the same file as another of this run's files", true},
    {"the same file as standard output or standard error", true},
}};

constexpr const FileErrorMessage& file_error_message(FileErrorCode code) {
  return kFileErrorMessages[static_cast<size_t>(code)];
}

struct FileError {
  std::string file;
  FileErrorCode code = FileErrorCode::kCannotOpen;
  std::string reason;  // the system's text for the error, or what is wrong; may be empty

  // The code's text as a report gives it: "cannot open", "not a regular
  // file; not touched", ...
  std::string what() const;
  // What a report says after the file's name: "<what>: <reason>", or
  // "<what>" when the reason is empty.
  std::string text() const;
  // This failure as the reason of a failure `outer` of the same file:
  // "bad state file: not a regular file", "bad state file: cannot read:
  // <reason>". The outer failure is the one reported, so no "; not touched".
  FileError as_reason_of(FileErrorCode outer) const;
};

// The failure `code` of `file` for the system's error number `error_number`.
FileError file_error(std::string file, FileErrorCode code, int error_number);

// The system's text for an error number, as std::strerror gives it, but safe
// to call from several threads at once: the workers report their own file
// failures, and std::strerror may hand them all one shared buffer.
std::string error_text(int error_number);
