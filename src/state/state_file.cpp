// Reading, formatting and replacing a state file without ever leaving a
// torn one behind.
#include "state/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "io/decimal_text.h"
#include "io/error_text.h"
#include "io/write_fully.h"

namespace {

// The longest text written in place: well inside the first page of the file.
constexpr size_t kInPlaceLimit = 512;

// How much of a state file one read takes. The parser keeps nothing of it, so
// a file of any length is read in this much memory.
constexpr size_t kStateReadChunk = size_t{16} * 1024;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* const kOrdinals[] = {"first", "second", "third"};

StateReading bad_reading(const char* what, std::string reason) {
  StateReading reading;
  reading.kind = StateReading::kBad;
  reading.what = what;
  reading.reason = std::move(reason);
  return reading;
}

}  // namespace

bool StateTextParser::feed(std::string_view piece) {
  for (size_t at = 0; at < piece.size() && !done_;) {
    const char c = piece[at];
    switch (stage_) {
      case Stage::kBlank:
        if (is_space(c)) break;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          stage_ = Stage::kSign;
          break;
        }
        if (!is_digit(c)) {
          refuse("field is not a number");
          break;
        }
        stage_ = Stage::kDigits;
        continue;  // the digit is taken below
      case Stage::kSign:
        if (!is_digit(c)) {
          refuse("field is not a number");
          break;
        }
        stage_ = Stage::kDigits;
        continue;
      case Stage::kDigits:
        if (!is_digit(c)) {
          // The character after a number starts the search for the next.
          end_field();
          continue;
        }
        if (!out_of_range_) {
          // Like from_chars: the magnitude may reach 2^63 only below zero.
          const std::uint64_t limit =
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) +
              (negative_ ? 1 : 0);
          const unsigned digit = static_cast<unsigned>(c - '0');
          if (magnitude_ > (limit - digit) / 10) {
            out_of_range_ = true;
          } else {
            magnitude_ = magnitude_ * 10 + digit;
          }
        }
        break;
    }
    ++at;
  }
  return done_;
}

void StateTextParser::finish() {
  if (!done_ && stage_ == Stage::kDigits) end_field();
  if (done_) return;
  if (stage_ == Stage::kSign) {
    refuse("field is not a number");
  } else if (field_ > 0) {
    problem_ = "fewer than three numbers";
    done_ = true;
  } else {
    done_ = true;  // blank: a fresh start
  }
}

void StateTextParser::end_field() {
  if (out_of_range_) {
    refuse("number is out of range");
    return;
  }
  // Below zero the magnitude is negated in unsigned arithmetic, which the
  // conversion takes modulo 2^64: 2^63 gives the smallest integer.
  numbers_[field_] = static_cast<std::int64_t>(negative_ ? 0 - magnitude_ : magnitude_);
  negative_ = false;
  magnitude_ = 0;
  stage_ = Stage::kBlank;
  if (++field_ == 3) {
    positions_ = StatePositions{numbers_[0], numbers_[1], numbers_[2]};
    done_ = true;
  }
}

void StateTextParser::refuse(const char* what) {
  problem_ = std::string("the ") + kOrdinals[field_] + " " + what;
  done_ = true;
}

std::optional<StatePositions> parse_state_text(std::string_view text, std::string& problem) {
  StateTextParser parser;
  if (!parser.feed(text)) parser.finish();
  problem = parser.problem();
  return parser.positions();
}

StateReading read_state_file(const std::string& path) {
  // Not blocking: opening a FIFO would otherwise wait for a writer forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return StateReading{};
    return bad_reading("cannot read", error_text(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error_number = errno;
    ::close(fd);
    return bad_reading("cannot read", error_text(error_number));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // A folder says so, as reading it would; anything else is no state file.
    if (S_ISDIR(info.st_mode)) return bad_reading("cannot read", error_text(EISDIR));
    return bad_reading("bad state file", "not a regular file");
  }
  StateTextParser parser;
  std::unique_ptr<char[]> chunk(new char[kStateReadChunk]);
  while (!parser.done()) {
    const ssize_t n = ::read(fd, chunk.get(), kStateReadChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error_number = errno;
      ::close(fd);
      return bad_reading("cannot read", error_text(error_number));
    }
    if (n == 0) {
      parser.finish();
    } else {
      parser.feed(std::string_view(chunk.get(), static_cast<size_t>(n)));
    }
  }
  ::close(fd);
  StateReading reading;
  if (parser.positions()) {
    reading.kind = StateReading::kPositions;
    reading.positions = *parser.positions();
  } else if (!parser.problem().empty()) {
    return bad_reading("bad state file", parser.problem());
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
    // A device or pipe has no directory entry to swap: write through it, but
    // never wait for a FIFO's reader.
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return error_text(errno);
    bool written = write_fully(fd, content);
    int error_number = errno;
    ::close(fd);
    if (!written) return error_text(error_number);
    return std::nullopt;
  }
  // Nothing found at the temporary name is followed or reused: a link there
  // could point anywhere, a file could be held open by someone else. It is
  // removed and the file created anew, exclusively; anything that appears
  // there in between makes the open fail rather than be written through.
  const std::string temporary = target.string() + ".tmp";
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return error_text(errno);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return error_text(errno);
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
    return error_text(error_number);
  }
  return std::nullopt;
}

std::optional<std::string> save_state_file(const std::string& path, std::string_view content,
                                           bool durable) {
  if (content.size() <= kInPlaceLimit) {
    // Not blocking, so that a FIFO put in the file's place cannot hang the save.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Refused for its permissions: the owner wants the file kept as it is.
    if (fd < 0 && (errno == EACCES || errno == EPERM)) return error_text(errno);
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
