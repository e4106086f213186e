// The history block's pieces, written and recognised.
#include "text/history_block.h"

#include <charconv>
#include <limits>
#include <vector>

#include "text/decimal_text.h"
#include "text/line_shape.h"

namespace {

// Each number field takes any 64-bit value, since match_decimal accepts -max - 1 up to max.
constexpr std::int64_t kPositionMax = std::numeric_limits<std::int64_t>::max();

std::string cutline(int thread_index) {
  std::string line(kBlockCutlineHead);
  append_decimal(line, thread_index);
  line += kBlockCutlineTail;
  return line;
}

// Fields come out as begin, current, end; each number is followed by a literal starting with '\n',
// as LineShape::number requires, and the thread index is literal, so only this thread's blocks
// match.
LineShape block_shape(int thread_index) {
  return LineShape()
      .text(cutline(thread_index))
      .number(kPositionMax)
      .text(kBlockCurrentLabel)
      .number(kPositionMax)
      .text(kBlockEndLabel)
      .number(kPositionMax)
      .text("\n");
}

// Only called on texts that matched whole, so every digit parses in range; a failed parse leaves
// 0.
std::int64_t number_of(std::string_view digits) {
  std::int64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

}  // namespace

TextMatch match_history_block(std::string_view text, int thread_index) {
  return block_shape(thread_index).match(text);
}

std::optional<HistoryBlockFields> parse_history_block(std::string_view text, int thread_index) {
  // Its length is where its last line ends.
  size_t length = 0;
  // The length ends just past the seventh newline; fewer newlines mean a torn block, so nullopt.
  for (size_t line = 0; line < kHistoryBlockLines; ++line) {
    const size_t newline = text.find('\n', length);
    if (newline == std::string_view::npos) return std::nullopt;
    length = newline + 1;
  }
  std::vector<std::string_view> fields;
  // Trailing text is cut off before matching, and the shape has no choices, so fields holds
  // exactly three numbers.
  if (block_shape(thread_index).match(text.substr(0, length), &fields) != TextMatch::kWhole) {
    return std::nullopt;
  }
  return HistoryBlockFields{number_of(fields[0]), number_of(fields[1]), number_of(fields[2]),
                            length};
}

size_t history_block_length(int thread_index, std::int64_t begin_pos, std::int64_t current_pos,
                            std::int64_t end_pos) {
  // Mirrors block_shape piece by piece; the final 1 is the closing newline.
  return kBlockCutlineHead.size() + decimal_length(thread_index) + kBlockCutlineTail.size() +
         decimal_length(begin_pos) + kBlockCurrentLabel.size() + decimal_length(current_pos) +
         kBlockEndLabel.size() + decimal_length(end_pos) + 1;
}

std::string history_block_head(int thread_index, std::int64_t begin_pos) {
  std::string head = cutline(thread_index);
  append_decimal(head, begin_pos);
  head += kBlockCurrentLabel;
  return head;
}

std::string history_block_tail(std::int64_t end_pos) {
  std::string tail(kBlockEndLabel);
  append_decimal(tail, end_pos);
  tail += "\n";
  return tail;
}

std::optional<size_t> kept_history_length(std::string_view tail, bool from_start,
                                          int thread_index) {
  // A block starts with the only line of it that begins with '=': a torn
  // block, if any, starts at the last such line.
  for (size_t at = tail.size(); at-- > 0;) {
    // Position 0 counts as a line start only for the whole file, since a window may begin
    // mid-line.
    const bool line_start = at == 0 ? from_start : tail[at - 1] == '\n';
    if (line_start && tail[at] == '=') {
      // Only the last '=' line is tried: "abc\n=====cut" gives kStart at 4, cut there; a whole
      // block falls through and is kept.
      if (match_history_block(tail.substr(at), thread_index) == TextMatch::kStart) return at;
      break;
    }
  }
  // Whole lines, ours or not, are kept and written after.
  if (tail.empty() || tail.ends_with('\n')) return tail.size();
  return std::nullopt;
}
