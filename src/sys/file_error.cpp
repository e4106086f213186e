// The texts of the failures, one per code, and the system's text for an
// error number.
#include "sys/file_error.h"

#include <utility>

#include "sys/error_text.h"

namespace {

// What a report says of each code. A refusal ends in "; not touched": the
// file is left as it was found. As the reason of another failure (a bad
// state file, a refused save) its text stands without that ending.
constexpr std::string_view kNotTouched = "; not touched";

std::string_view what_of(FileErrorCode code) {
  switch (code) {
    case FileErrorCode::kCannotOpen:
      return "cannot open";
    case FileErrorCode::kCannotRead:
      return "cannot read";
    case FileErrorCode::kCannotWrite:
      return "cannot write";
    case FileErrorCode::kCannotSave:
      return "cannot save";
    case FileErrorCode::kCannotCutTornEnd:
      return "cannot cut torn end";
    case FileErrorCode::kCannotLock:
      return "cannot lock";
    case FileErrorCode::kFolderInUse:
      return "folder in use";
    case FileErrorCode::kBadStateFile:
      return "bad state file";
    case FileErrorCode::kDeletedOrReplaced:
      return "deleted or replaced during the run";
    case FileErrorCode::kRecordsMissing:
      return "records missing";
    case FileErrorCode::kNotRegularFile:
      return "not a regular file; not touched";
    case FileErrorCode::kLinkToNothing:
      return "a link to nothing; not touched";
    case FileErrorCode::kForeignEnd:
      return "ends in text this program did not write; not touched";
    case FileErrorCode::kInUse:
      return "in use by another writer; not touched";
    case FileErrorCode::kSameFile:
      return "the same file as another of this run's files; not touched";
    case FileErrorCode::kSameAsConsole:
      return "the same file as standard output or standard error; not touched";
  }
  return "failed";
}

}  // namespace

std::string_view FileError::what() const { return what_of(code); }

std::string_view file_error_text(FileErrorCode code) {
  std::string_view text = what_of(code);
  if (text.ends_with(kNotTouched)) text.remove_suffix(kNotTouched.size());
  return text;
}

FileError file_error(std::string file, FileErrorCode code, int error_number) {
  return FileError{std::move(file), code, error_text(error_number)};
}
