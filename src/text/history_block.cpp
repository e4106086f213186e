// The history block's pieces, written and recognised.
#include "text/history_block.h"

#include <limits>

#include "text/decimal_text.h"
#include "text/line_shape.h"

namespace {

constexpr std::int64_t kPositionMax = std::numeric_limits<std::int64_t>::max();

std::string cutline(int thread_index) {
  std::string line(kBlockCutlineHead);
  append_decimal(line, thread_index);
  line += kBlockCutlineTail;
  return line;
}

}  // namespace

TextMatch match_history_block(std::string_view text, int thread_index) {
  return LineShape()
      .text(cutline(thread_index))
      .number(kPositionMax)
      .text(kBlockCurrentLabel)
      .number(kPositionMax)
      .text(kBlockEndLabel)
      .number(kPositionMax)
      .text("\n")
      .match(text);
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
    const bool line_start = at == 0 ? from_start : tail[at - 1] == '\n';
    if (line_start && tail[at] == '=') {
      if (match_history_block(tail.substr(at), thread_index) == TextMatch::kStart) return at;
      break;
    }
  }
  // Whole lines, ours or not, are kept and written after.
  if (tail.empty() || tail.ends_with('\n')) return tail.size();
  return std::nullopt;
}
