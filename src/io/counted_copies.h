#pragma once
// Copies of one text whose number grows by the same step from copy to copy:
// the texts of a stretch of save points, where only the position changes.
//
// The text is kept as a template that changes only where its owner says so;
// the number is counted in registers and written over each copy of the
// template. No copy waits on digits just stored (the processor cannot pass
// small stores on to a copy's wide loads), and no number is formatted.
//
// The counter holds the last kDigits bytes of the text up to the number's
// end: the number's digits and, in front of a shorter number, the text's
// bytes before it. Each digit d is kept as d + 246, so that a plain binary
// addition of the step's digits carries from one digit to the next: a digit
// that reaches ten wraps to 0 .. 9 and carries one out, and gets its 246
// back afterwards.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/byte_queue.h"

class CountedCopies {
 public:
  // The most digits counted.
  static constexpr int kDigits = 16;
  // The longest text.
  static constexpr size_t kMaxLength = 256;
  // A copy is written in pieces of this many bytes: up to this many bytes
  // past its end are overwritten too, where the next copy goes.
  static constexpr size_t kPiece = 32;

  // How many of number, number + step, number + 2 step, ... can be written
  // from one template: those with as many digits as the first. 0 where
  // none can: the number is below zero or has more than kDigits digits, the
  // step is 0, the number ends less than kDigits bytes into the text, or the
  // text is longer than kMaxLength.
  static std::uint64_t countable(std::int64_t number, std::uint64_t step, size_t number_end,
                                 size_t text_length);

  // `text` holds `number` ending at `number_end`, where countable gives at
  // least 1. Steps past the countable numbers leave the counter meaningless.
  CountedCopies(std::string_view text, size_t number_end, std::int64_t number, std::uint64_t step);

  size_t length() const { return length_; }

  // Writes the text with the current number at `at` and returns its end;
  // `at` must have room for length() + kPiece bytes.
  char* write(char* at) const;
  // Adds the step to the number.
  void step();
  // Makes the text end, from `at` on (past the number), in `first` then
  // `second`, which keep it within kMaxLength.
  void replace_end(size_t at, std::string_view first, std::string_view second);

  // Appends `count` copies to `out`, written in place, the number stepped
  // between two; `after_step()` is called after each step and may change
  // the text's end, keeping every copy within `longest` bytes.
  template <typename AfterStep>
  void append(ByteQueue& out, std::uint64_t count, size_t longest, AfterStep after_step) {
    char* at = out.room(count * longest + kPiece);
    for (std::uint64_t copy = 0; copy < count; ++copy) {
      if (copy > 0) {
        step();
        after_step();
      }
      at = write(at);
    }
    out.extend_to(at);
  }

 private:
  // The template, with room for its last piece.
  char text_[kMaxLength + kPiece] = {};
  size_t length_ = 0;
  size_t window_at_ = 0;  // where the counter's bytes start in the text
  // The counter's bytes, read back to front: the number's lowest digit in
  // the lowest byte of low_, the window's first byte in the highest byte of
  // high_. Digits are biased by 246; the other bytes are 0 here and kept in
  // *_head_.
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
  std::uint64_t step_high_ = 0;
  std::uint64_t step_low_ = 0;
  // 1 in each byte that holds a digit.
  std::uint64_t digit_ones_high_ = 0;
  std::uint64_t digit_ones_low_ = 0;
  // The text's bytes in front of the number, 0 where digits are.
  std::uint64_t head_high_ = 0;
  std::uint64_t head_low_ = 0;
};
