// Fuzzes the state file reader. Its promises: it reads what a formatted
// stream extraction of three signed 64-bit integers reads (the same numbers,
// or a refusal naming the field where the stream fails and why), except that
// a number must end at white space or at the end of the text and may not lie
// above 6^18; blank text is a fresh start; the text may come in pieces split
// anywhere; and once it says it is done, no further text changes the outcome.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "state/state_file.h"

namespace {

const char* const kOrdinals[] = {"first", "second", "third"};

bool only_white_space(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
  }
  return true;
}

struct Outcome {
  std::optional<StatePositions> positions;
  std::string problem;
};

bool same(const Outcome& a, const Outcome& b) {
  if (a.problem != b.problem || a.positions.has_value() != b.positions.has_value()) return false;
  return !a.positions || (a.positions->begin_pos == b.positions->begin_pos &&
                          a.positions->current_pos == b.positions->current_pos &&
                          a.positions->end_pos == b.positions->end_pos);
}

// Feeds `text` in pieces whose lengths are taken in turn from `lengths`.
Outcome parse_in_pieces(std::string_view text, std::string_view lengths) {
  StateTextParser parser;
  size_t at = 0;
  size_t turn = 0;
  bool done = false;
  while (!done && at < text.size()) {
    const size_t length =
        lengths.empty() ? 1 : 1 + static_cast<unsigned char>(lengths[turn++ % lengths.size()]) % 9;
    done = parser.feed(text.substr(at, length));
    at += length;
  }
  if (!done) parser.finish();
  return {parser.positions(), parser.problem()};
}

bool is_space(char c) { return only_white_space(std::string_view(&c, 1)); }

// What a formatted stream extraction of three 64-bit integers makes of
// `text`, with the reader's two rules on top: a number ends at white space or
// at the end of the text, and none lies above kLastPosition.
Outcome stream_reading(const std::string& text) {
  std::istringstream in(text);
  std::int64_t numbers[3] = {};
  for (int field = 0; field < 3; ++field) {
    // After a number that ends the text the stream is at its end and tells
    // no position.
    const std::streamoff at = in.tellg();
    const size_t before = at < 0 ? text.size() : static_cast<size_t>(at);
    // Where the number's digits end, found apart from the stream.
    size_t after = before;
    while (after < text.size() && is_space(text[after])) ++after;
    if (after < text.size() && (text[after] == '+' || text[after] == '-')) ++after;
    const size_t digits = after;
    while (after < text.size() && text[after] >= '0' && text[after] <= '9') ++after;
    const bool ends_badly = after > digits && after < text.size() && !is_space(text[after]);
    const std::string ordinal = std::string("the ") + kOrdinals[field];
    if (!(in >> numbers[field])) {
      const std::string_view rest = std::string_view(text).substr(before);
      if (only_white_space(rest)) {
        return {std::nullopt, field == 0 ? "" : "fewer than three numbers"};
      }
      // A failed extraction stores 0 when it found no number and the nearest
      // limit when the number does not fit.
      const bool out_of_range = numbers[field] == std::numeric_limits<std::int64_t>::max() ||
                                numbers[field] == std::numeric_limits<std::int64_t>::min();
      return {std::nullopt, ordinal + (out_of_range && !ends_badly ? " number is out of range"
                                                                   : " field is not a number")};
    }
    if (ends_badly) return {std::nullopt, ordinal + " field is not a number"};
    if (numbers[field] > kLastPosition) {
      return {std::nullopt, ordinal + " number is above 101559956668416, the number of paintings"};
    }
  }
  return {StatePositions{numbers[0], numbers[1], numbers[2]}, ""};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  StateTextParser in_one_piece;
  if (!in_one_piece.feed(text)) in_one_piece.finish();
  const Outcome whole{in_one_piece.positions(), in_one_piece.problem()};

  FUZZ_CHECK(!(whole.positions && !whole.problem.empty()));
  FUZZ_CHECK((!whole.positions && whole.problem.empty()) == only_white_space(text));
  FUZZ_CHECK(same(whole, stream_reading(text)));

  // Split anywhere: byte by byte, and in pieces of lengths the text itself picks.
  FUZZ_CHECK(same(whole, parse_in_pieces(text, "")));
  FUZZ_CHECK(same(whole, parse_in_pieces(text, text)));

  // Done means done: what follows cannot change the outcome, a digit least of all.
  StateTextParser parser;
  if (parser.feed(text)) {
    FUZZ_CHECK(parser.feed("7"));
    FUZZ_CHECK(same(whole, {parser.positions(), parser.problem()}));
  }
  return 0;
}
