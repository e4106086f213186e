#pragma once
// The format of a history log's block, shared by its writer (HistoryBlockText)
// and by the rule that a start reads the log's end with. Seven lines:
//   =====cutline========== thread #<a>======cutline========
//   begin interval position
//   <begin>
//   current pos
//   <current>
//   end interval pos
//   <end>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/line_shape.h"

// The literal pieces of a block, in order: the cutline around the thread's
// index, the label before the position and the one before the end.
inline constexpr std::string_view kBlockCutlineHead = "=====cutline========== thread #";
inline constexpr std::string_view kBlockCutlineTail =
    "======cutline========\nbegin interval position\n";
inline constexpr std::string_view kBlockCurrentLabel = "\ncurrent pos\n";
inline constexpr std::string_view kBlockEndLabel = "\nend interval pos\n";

// How `text` stands to a history block of thread `thread_index` (any
// positions): all of one, the start of one, or neither.
TextMatch match_history_block(std::string_view text, int thread_index);

inline constexpr size_t kHistoryBlockLines = 7;

// The fields of a whole block, and its length in bytes.
struct HistoryBlockFields {
  std::int64_t begin = 0;
  std::int64_t position = 0;
  std::int64_t end = 0;
  size_t length = 0;
};

// The whole block of thread `thread_index` at the front of `text`, if one is
// there; what follows it is not looked at.
std::optional<HistoryBlockFields> parse_history_block(std::string_view text, int thread_index);

// The length of the block of thread `thread_index` with these positions.
size_t history_block_length(int thread_index, std::int64_t begin_pos, std::int64_t current_pos,
                            std::int64_t end_pos);

// More than any block's length.
inline constexpr size_t kLongestHistoryBlock = 512;

// The block's text up to its current position, and after it.
std::string history_block_head(int thread_index, std::int64_t begin_pos);
std::string history_block_tail(std::int64_t end_pos);

// How many bytes from the end of a log are enough to find its last block.
inline constexpr size_t kHistoryTailWindow = 4096;

// What a start keeps of a history log's end (`tail`, the whole file when
// `from_start`): a torn block of the thread (the start of one, from a line
// start on) is cut, whole lines are kept. Nullopt when the text after the
// last newline is not part of a torn block of the thread: it is not ours to
// cut, and the log is not ours to write.
std::optional<size_t> kept_history_length(std::string_view tail, bool from_start, int thread_index);
