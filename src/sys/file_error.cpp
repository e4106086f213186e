// The texts of the failures, and the system's text for an error number.
#include "sys/file_error.h"

#include <cstring>
#include <utility>

namespace {

// Long enough for every message the C library has.
constexpr size_t kMessageCapacity = 256;

// strerror_r comes in two forms: the GNU one returns the text (which may lie
// outside the buffer), the POSIX one fills the buffer and returns 0.
[[maybe_unused]] const char* message_of(const char* text, const char* /*buffer*/) { return text; }
[[maybe_unused]] const char* message_of(int status, const char* buffer) {
  return status == 0 ? buffer : "Unknown error";
}

// "<text>: <reason>", or "<text>" when the reason is empty.
std::string with_reason(std::string text, const std::string& reason) {
  if (!reason.empty()) text.append(": ").append(reason);
  return text;
}

}  // namespace

std::string FileError::what() const {
  const FileErrorMessage& message = file_error_message(code);
  std::string text(message.text);
  if (message.refusal) text.append(kNotTouched);
  return text;
}

std::string FileError::text() const { return with_reason(what(), reason); }

FileError FileError::as_reason_of(FileErrorCode outer) const {
  return FileError{file, outer, with_reason(std::string(file_error_message(code).text), reason)};
}

FileError file_error(std::string file, FileErrorCode code, int error_number) {
  return FileError{std::move(file), code, error_text(error_number)};
}

std::string error_text(int error_number) {
  std::array<char, kMessageCapacity> buffer{};
  return message_of(::strerror_r(error_number, buffer.data(), buffer.size()), buffer.data());
}
