#pragma once
// The history log of one thread: a trail of seven-line blocks, one per save
// (their text: HistoryBlockText), only ever appended to; the program reads
// only its end, at a start, to cut a torn block.
#include <cstddef>
#include <optional>
#include <string_view>

#include "text/line_shape.h"

// How `text` stands to a history block of thread `thread_index` (any
// positions): all of one, the start of one, or neither.
TextMatch match_history_block(std::string_view text, int thread_index);

// What a start keeps of a history log's end (`tail`, the whole file when
// `from_start`): a torn block of the thread (the start of one, from a line
// start on) is cut, whole lines are kept. Nullopt when the text after the
// last newline is not part of a torn block of the thread: it is not ours to
// cut, and the log is not ours to write.
std::optional<size_t> kept_history_length(std::string_view tail, bool from_start, int thread_index);

// How many bytes from the end of a log are enough to find its last block.
inline constexpr size_t kHistoryTailWindow = 4096;
