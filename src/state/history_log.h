#pragma once
// The history log of one thread: a trail of seven-line blocks, one per save,
// only ever appended to and never read back by the program.
#include <cstdint>
#include <string>
#include <string_view>

// Formats history blocks fast: the text around the current position depends
// only on the thread and on its begin and end, so it is built once.
class HistoryBlockFormat {
 public:
  HistoryBlockFormat(int thread_index, std::int64_t begin_pos, std::int64_t end_pos);
  void append_block(std::string& out, std::int64_t current_pos) const;

 private:
  std::string head_;  // cutline, begin, "current pos"
  std::string tail_;  // "end interval pos", end
};

// The length of the longest prefix of `tail` (the last bytes of a history
// log) that does not end inside a block. `from_start` says whether `tail` is
// the whole file. A tail whose last block start cannot be found is kept whole:
// it is not ours to cut.
size_t whole_history_length(std::string_view tail, bool from_start);

// How many bytes from the end of a log are enough to find its last block.
inline constexpr size_t kHistoryTailWindow = 4096;
