// The torn-tail rule of the history log, built from the block's own pieces.
#include "state/history_log.h"

#include <cstdint>
#include <limits>
#include <string>

#include "text/decimal_text.h"
#include "text/save_point_text.h"

namespace {

constexpr std::int64_t kPositionMax = std::numeric_limits<std::int64_t>::max();

}  // namespace

TextMatch match_history_block(std::string_view text, int thread_index) {
  std::string cutline(kBlockCutlineHead);
  append_decimal(cutline, thread_index);
  cutline += kBlockCutlineTail;
  return LineShape()
      .text(cutline)
      .number(kPositionMax)
      .text(kBlockCurrentLabel)
      .number(kPositionMax)
      .text(kBlockEndLabel)
      .number(kPositionMax)
      .text("\n")
      .match(text);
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
