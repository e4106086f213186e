// Reading and formatting a state file.
#include "state/state_file.h"

#include <limits>
#include <string>
#include <utility>

#include "sys/small_file.h"
#include "text/decimal_text.h"

namespace {

constexpr FileErrorCode kBadStateFile = FileErrorCode::kBadStateFile;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* const kOrdinals[] = {"first", "second", "third"};

constexpr char kPastLastPosition[] = "number is above 101559956668416, the number of paintings";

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
        if (is_space(c)) {
          end_field();
          break;
        }
        if (!is_digit(c)) {
          // "1e13" or "4,063,219,978,160" is no number: read as far as the
          // digits go, it would give an end the user never meant.
          refuse("field is not a number");
          break;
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
  if (!negative_ && magnitude_ > static_cast<std::uint64_t>(kLastPosition)) {
    refuse(kPastLastPosition);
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

std::optional<StatePositions> TEST_parse_state_text(std::string_view text, std::string& problem) {
  StateTextParser parser;
  if (!parser.feed(text)) parser.finish();
  problem = parser.problem();
  return parser.positions();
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
