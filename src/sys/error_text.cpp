// The system's error text through strerror_r, whichever of its two forms the
// C library has.
#include "sys/error_text.h"

#include <array>
#include <cstring>

namespace {

// Long enough for every message the C library has.
constexpr size_t kMessageCapacity = 256;

// strerror_r comes in two forms: the GNU one returns the text (which may lie
// outside the buffer), the POSIX one fills the buffer and returns 0.
[[maybe_unused]] const char* message_of(const char* text, const char* /*buffer*/) { return text; }
[[maybe_unused]] const char* message_of(int status, const char* buffer) {
  return status == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string error_text(int error_number) {
  std::array<char, kMessageCapacity> buffer{};
  return message_of(::strerror_r(error_number, buffer.data(), buffer.size()), buffer.data());
}
