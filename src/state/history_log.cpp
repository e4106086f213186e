// The torn-tail rule of the history log.
#include "state/history_log.h"

namespace {

constexpr int kBlockLines = 7;

}  // namespace

size_t whole_history_length(std::string_view tail, bool from_start) {
  // A block starts with the only line that begins with '='; the text from the
  // last such line on is whole when it holds all seven lines of the block.
  size_t block_start = std::string_view::npos;
  for (size_t at = tail.size(); at-- > 0;) {
    bool line_start = at == 0 ? from_start : tail[at - 1] == '\n';
    if (line_start && tail[at] == '=') {
      block_start = at;
      break;
    }
  }
  if (block_start == std::string_view::npos) return tail.size();
  int lines = 0;
  for (size_t at = block_start; at < tail.size(); ++at) lines += tail[at] == '\n';
  if (lines < kBlockLines) return block_start;
  return tail.size();
}
