// History block text and the torn-tail rule of the history log.
#include "state/history_log.h"

#include <algorithm>

#include "io/counted_copies.h"
#include "io/decimal_text.h"

namespace {

constexpr int kBlockLines = 7;

std::string block_head(int thread_index, std::int64_t begin_pos) {
  std::string head = "=====cutline========== thread #";
  append_decimal(head, thread_index);
  head += "======cutline========\nbegin interval position\n";
  append_decimal(head, begin_pos);
  head += "\ncurrent pos\n";
  return head;
}

std::string block_tail(std::int64_t end_pos) {
  std::string tail = "\nend interval pos\n";
  append_decimal(tail, end_pos);
  tail += "\n";
  return tail;
}

}  // namespace

HistoryBlockFormat::HistoryBlockFormat(int thread_index, std::int64_t begin_pos,
                                       std::int64_t end_pos)
    : block_(block_head(thread_index, begin_pos), begin_pos, block_tail(end_pos)) {}

void HistoryBlockFormat::append_block(ByteQueue& out, std::int64_t current_pos) {
  block_.set_number(current_pos);
  const size_t at = out.size();
  out += block_.text();
  note_written(out, at, block_.text().size(), 1);
  // The next block most likely follows one same step on: its digits written
  // now are not waited for when it is copied.
  block_.advance_by_last_step();
}

void HistoryBlockFormat::append_stretch(ByteQueue& out, std::int64_t first_pos, std::uint64_t step,
                                        std::uint64_t count) {
  CountedCopies::split_into_runs(
      first_pos, step, count, [&](std::int64_t position, std::uint64_t most) -> std::uint64_t {
        block_.set_number(position);
        const std::uint64_t blocks = std::min(
            most,
            CountedCopies::countable(position, step, block_.number_end(), block_.text().size()));
        if (blocks == 0) {
          append_block(out, position);
          return 1;
        }
        CountedCopies copies(block_.text(), block_.number_end(), position, step);
        const size_t length = copies.length();
        const size_t at = out.size();
        // Room first: when it moves, no block is kept in the new one.
        char* room = out.room(blocks * length + CountedCopies::kPiece);
        out.extend_to(copies.write_copies(room, blocks, blocks_in_place(out, at, length, blocks)));
        note_written(out, at, length, blocks);
        return blocks;
      });
}

// How many of `count` blocks of `length` bytes from `at` on are in place
// already, but for their positions.
std::uint64_t HistoryBlockFormat::blocks_in_place(const ByteQueue& out, size_t at, size_t length,
                                                  std::uint64_t count) const {
  if (kept_.room_id != out.room_id() || kept_.length != length || at < kept_.begin ||
      at >= kept_.end || (at - kept_.begin) % length != 0) {
    return 0;
  }
  return std::min<std::uint64_t>(count, (kept_.end - at) / length);
}

// Records `count` blocks of `length` bytes written from `at` on. A stretch
// writes whole blocks only past the kept ones, so the bytes it writes past
// its end (see CountedCopies) never spoil a kept block.
void HistoryBlockFormat::note_written(const ByteQueue& out, size_t at, size_t length,
                                      std::uint64_t count) {
  const size_t end = at + count * length;
  if (kept_.room_id == out.room_id() && kept_.length == length && at >= kept_.begin &&
      at <= kept_.end && (at - kept_.begin) % length == 0) {
    kept_.end = std::max(kept_.end, end);
  } else {
    kept_ = {out.room_id(), length, at, end};
  }
}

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
