#pragma once
// The history log of one thread: a trail of seven-line blocks, one per save
// (their text: HistoryBlockText), only ever appended to and never read back
// by the program but for the torn-tail rule below.
#include <cstddef>
#include <string_view>

// The length of the longest prefix of `tail` (the last bytes of a history
// log) that does not end inside a block. `from_start` says whether `tail` is
// the whole file. A tail whose last block start cannot be found is kept whole:
// it is not ours to cut.
size_t whole_history_length(std::string_view tail, bool from_start);

// How many bytes from the end of a log are enough to find its last block.
inline constexpr size_t kHistoryTailWindow = 4096;
