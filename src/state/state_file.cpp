// Reading, formatting and replacing a state file without ever leaving a
// torn one behind.
#include "state/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/decimal_text.h"
#include "io/write_fully.h"

namespace {

// The longest text written in place: well inside the first page of the file.
constexpr size_t kInPlaceLimit = 512;

// A state file is three numbers; anything longer than this is not one we wrote,
// and reading stops here so that a link to an endless device cannot hang us.
constexpr size_t kStateReadLimit = 64 * 1024;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* const kOrdinals[] = {"first", "second", "third"};

}  // namespace

std::optional<StatePositions> parse_state_text(std::string_view text, std::string& problem) {
  problem.clear();
  size_t at = 0;
  std::int64_t numbers[3] = {};
  for (int field = 0; field < 3; ++field) {
    while (at < text.size() && is_space(text[at])) ++at;
    if (at == text.size()) {
      if (field == 0) return std::nullopt;  // blank: a fresh start
      problem = "fewer than three numbers";
      return std::nullopt;
    }
    // Like a stream extraction: an optional sign, then decimal digits.
    size_t digits_at = at;
    if (text[at] == '+' || text[at] == '-') ++digits_at;
    size_t digits_end = digits_at;
    while (digits_end < text.size() && text[digits_end] >= '0' && text[digits_end] <= '9') {
      ++digits_end;
    }
    if (digits_end == digits_at) {
      problem = std::string("the ") + kOrdinals[field] + " field is not a number";
      return std::nullopt;
    }
    // from_chars reads a '-' but no '+': start after a '+'.
    const char* first = text.data() + (text[at] == '+' ? at + 1 : at);
    auto [end, status] = std::from_chars(first, text.data() + digits_end, numbers[field]);
    if (status != std::errc() || end != text.data() + digits_end) {
      problem = std::string("the ") + kOrdinals[field] + " number is out of range";
      return std::nullopt;
    }
    at = digits_end;
  }
  return StatePositions{numbers[0], numbers[1], numbers[2]};
}

StateReading read_state_file(const std::string& path) {
  StateReading reading;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return reading;
    reading.kind = StateReading::kBad;
    reading.what = "cannot read";
    reading.reason = std::strerror(errno);
    return reading;
  }
  std::string text;
  char chunk[4096];
  while (text.size() < kStateReadLimit) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reading.kind = StateReading::kBad;
      reading.what = "cannot read";
      reading.reason = std::strerror(errno);
      ::close(fd);
      return reading;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  std::string problem;
  std::optional<StatePositions> positions = parse_state_text(text, problem);
  if (positions) {
    reading.kind = StateReading::kPositions;
    reading.positions = *positions;
  } else if (!problem.empty()) {
    reading.kind = StateReading::kBad;
    reading.what = "bad state file";
    reading.reason = problem;
  }
  return reading;
}

std::string format_state_text(const StatePositions& positions) {
  std::string text;
  for (std::int64_t value : {positions.begin_pos, positions.current_pos, positions.end_pos}) {
    append_decimal(text, value);
    text.push_back('\n');
  }
  return text;
}

std::optional<std::string> replace_file(const std::string& path, std::string_view content) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    fs::path resolved = fs::read_symlink(target, ec);
    if (ec) return ec.message();
    target = resolved.is_absolute() ? resolved : target.parent_path() / resolved;
  }
  fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
    // A device or pipe has no directory entry to swap: write through it.
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    bool written = write_fully(fd, content);
    int error_number = errno;
    ::close(fd);
    if (!written) return std::strerror(error_number);
    return std::nullopt;
  }
  const std::string temporary = target.string() + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  bool written = write_fully(fd, content);
  int error_number = errno;
  // Synced before the rename: a rename that survives a power failure must
  // not bring in a file whose text did not.
  if (written && ::fsync(fd) != 0) {
    written = false;
    error_number = errno;
  }
  if (::close(fd) != 0 && written) {
    written = false;
    error_number = errno;
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    error_number = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return std::strerror(error_number);
  }
  return std::nullopt;
}

std::optional<std::string> save_state_file(const std::string& path, std::string_view content,
                                           bool durable) {
  if (content.size() <= kInPlaceLimit) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat info {};
      bool written =
          ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
          static_cast<size_t>(info.st_size) <= content.size() &&
          ::pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size()) &&
          (!durable || ::fdatasync(fd) == 0);
      if (::close(fd) != 0) written = false;
      if (written) return std::nullopt;
    }
  }
  return replace_file(path, content);
}
