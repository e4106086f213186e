// A failure with the system's text for its error number.
#include "sys/file_error.h"

#include <utility>

#include "sys/error_text.h"

FileError file_error(std::string file, std::string what, int error_number) {
  return FileError{std::move(file), std::move(what), error_text(error_number)};
}
