// Reading and formatting a state file.
#include "state/state_file.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "sys/small_file.h"
#include "text/decimal_text.h"

namespace {

constexpr FileErrorCode kBadStateFile = FileErrorCode::kBadStateFile;

// White space as a stream extraction skips it.
constexpr std::string_view kSpaces = " \t\n\v\f\r";

const char* const kOrdinals[] = {"first", "second", "third"};

constexpr char kPastLastPosition[] = "number is above 101559956668416, the number of paintings";

// A token cut this long is cut shorter: its leading zeros do not change its
// value, and more than 20 digits leave it out of range however many follow.
constexpr size_t kLongestToken = 64;

}  // namespace

bool StateTextParser::feed(std::string_view piece) {
  while (!done_ && !piece.empty()) {
    if (token_.empty()) {
      piece.remove_prefix(std::min(piece.find_first_not_of(kSpaces), piece.size()));
      if (piece.empty()) break;
    }
    const size_t length = std::min(piece.find_first_of(kSpaces), piece.size());
    token_.append(piece.substr(0, length));
    piece.remove_prefix(length);
    if (piece.empty()) {
      cut_token();
    } else {
      end_token();
    }
  }
  return done_;
}

void StateTextParser::finish() {
  if (!done_ && !token_.empty()) end_token();
  if (done_) return;
  if (field_ > 0) problem_ = "fewer than three numbers";  // else blank: a fresh start
  done_ = true;
}

void StateTextParser::end_token() {
  // from_chars takes a minus sign but no plus sign.
  std::string_view text = token_;
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::invalid_argument || end != text.data() + text.size()) {
    // "1e13" or "4,063,219,978,160" is no number: read as far as the digits
    // go, it would give an end the user never meant.
    refuse("field is not a number");
  } else if (error == std::errc::result_out_of_range) {
    refuse("number is out of range");
  } else if (value > kLastPosition) {
    refuse(kPastLastPosition);
  } else {
    numbers_[field_] = value;
    token_.clear();
    if (++field_ == 3) {
      positions_ = StatePositions{numbers_[0], numbers_[1], numbers_[2]};
      done_ = true;
    }
  }
}

void StateTextParser::cut_token() {
  const size_t sign = token_[0] == '+' || token_[0] == '-' ? 1 : 0;
  if (token_.find_first_not_of("0123456789", sign) != std::string::npos) {
    refuse("field is not a number");
  } else if (token_.size() > kLongestToken) {
    const size_t digits = std::min(token_.find_first_not_of('0', sign), token_.size() - 1);
    token_.erase(sign, digits - sign);
    token_.resize(std::min(token_.size(), kLongestToken));
  }
}

void StateTextParser::refuse(const char* what) {
  problem_ = std::string("the ") + kOrdinals[field_] + " " + what;
  done_ = true;
}

std::optional<FileError> read_state_file(SmallFile& file, const std::string& path,
                                         std::optional<StatePositions>& positions) {
  positions.reset();
  StateTextParser parser;
  bool absent = false;
  std::optional<FileError> error = file.find(path, absent);
  if (!error) {
    error = file.read_in_chunks([&parser](std::string_view piece) {
      if (piece.empty()) parser.finish();
      return piece.empty() || parser.feed(piece);
    });
  }
  if (error) {
    // What cannot be read as a state file is a bad state file, not a fresh
    // start: "bad state file: not a regular file", "…: cannot read: <reason>".
    return error->as_reason_of(kBadStateFile);
  }
  if (absent) return std::nullopt;
  if (!parser.problem().empty()) return FileError{path, kBadStateFile, parser.problem()};
  positions = parser.positions();
  return std::nullopt;
}

std::string format_state_text(const StatePositions& positions) {
  std::string text;
  for (std::int64_t value : {positions.begin_pos, positions.current_pos, positions.end_pos}) {
    append_decimal(text, value);
    text.push_back('\n');
  }
  return text;
}
