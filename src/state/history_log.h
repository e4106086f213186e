#pragma once
// The history log of one thread: a trail of seven-line blocks, one per save,
// only ever appended to and never read back by the program.
#include <cstdint>
#include <string>
#include <string_view>

#include "io/byte_queue.h"
#include "io/numbered_text.h"

// Formats history blocks fast: the text around the current position depends
// only on the thread and on its begin and end, so it is built once; the last
// block is kept, its position advanced in place, and appended whole.
//
// The blocks a format wrote stay in the queue's room after a flush, and a
// later stretch of blocks of the same length at the same place writes only
// their positions over them. So between a format's writes to a queue,
// nothing else may write to it: a thread's history queue is written by its
// present format alone (a new format, for a new begin or end, trusts
// nothing it did not write itself).
class HistoryBlockFormat {
 public:
  HistoryBlockFormat(int thread_index, std::int64_t begin_pos, std::int64_t end_pos);
  void append_block(ByteQueue& out, std::int64_t current_pos);
  // Appends the blocks of `count` positions from `first_pos` on, `step`
  // apart, all within 64 bits.
  void append_stretch(ByteQueue& out, std::int64_t first_pos, std::uint64_t step,
                      std::uint64_t count);
  // The length of the block text kept last, which is within a few bytes of
  // the next block's.
  size_t block_length() const { return block_.text().size(); }

 private:
  // The blocks an earlier write left in a queue's room: from `begin` to
  // `end`, `length` bytes apart, each the block text of that length but for
  // its counter's bytes (see CountedCopies).
  struct KeptBlocks {
    std::uint64_t room_id = 0;
    size_t length = 0;
    size_t begin = 0;
    size_t end = 0;
  };

  std::uint64_t blocks_in_place(const ByteQueue& out, size_t at, size_t length,
                                std::uint64_t count) const;
  void note_written(const ByteQueue& out, size_t at, size_t length, std::uint64_t count);

  NumberedText block_;  // the last block, its number the current position
  KeptBlocks kept_;
};

// The length of the longest prefix of `tail` (the last bytes of a history
// log) that does not end inside a block. `from_start` says whether `tail` is
// the whole file. A tail whose last block start cannot be found is kept whole:
// it is not ours to cut.
size_t whole_history_length(std::string_view tail, bool from_start);

// How many bytes from the end of a log are enough to find its last block.
inline constexpr size_t kHistoryTailWindow = 4096;
