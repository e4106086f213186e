#pragma once
// Copies of one text whose number grows by the same step from copy to copy:
// the texts of a stretch of save points, where only the position changes.
//
// The text is kept as a template that changes only where its owner says so;
// the number is counted in registers and written over each copy of the
// template. No copy waits on digits just stored (store-to-load forwarding
// fails for small stores read by a copy's wide loads), and no number is
// formatted. Its gain: bench/notes/save-point-texts.md.
//
// The counter holds the last kDigits bytes of the text up to the number's
// end: the number's digits and, in front of a shorter number, the text's
// bytes before it. Each digit d is kept as d + 246, so that a plain binary
// addition of the step's digits carries from one digit to the next: a digit
// that reaches ten wraps to 0 .. 9 and carries one out, and gets its 246
// back afterwards.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/output_buffer.h"

class CountedCopies {
 public:
  // The most digits counted.
  static constexpr int kDigits = 16;
  // The longest text.
  static constexpr size_t kMaxLength = 256;
  // A copy is written in pieces of this many bytes: up to kPiece - 1 bytes
  // past its end are overwritten too, where the next copy goes.
  static constexpr size_t kPiece = 32;
  static_assert(kMaxLength % kPiece == 0, "the last piece of a copy stays within the template");
  // The bytes replace_end copies of the figure, whatever its length.
  static constexpr size_t kShortPiece = 16;

  // Calls write_run(number, most) for the numbers first, first + step, ...
  // (`count` of them, all within 64 bits), run after run: write_run writes
  // as many numbers from `number` on as it can, at least one and at most
  // `most`, and returns how many.
  template <typename WriteRun>
  static void split_into_runs(std::int64_t first, std::uint64_t step, std::uint64_t count,
                              WriteRun write_run) {
    std::int64_t number = first;
    while (count > 0) {
      const std::uint64_t written = write_run(number, count);
      count -= written;
      if (count > 0) {
        number = static_cast<std::int64_t>(static_cast<std::uint64_t>(number) + written * step);
      }
    }
  }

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
  // Adds the step to the number; append does so between its copies.
  void step() { counter_.step(); }

  // Makes the text end, from `at` on (past the number), in a figure of
  // `figure_length` bytes (at most kShortPiece), then in `tail`, keeping it
  // within kMaxLength. The figure is copied as the kShortPiece bytes from
  // `figure` on, which must all be readable, so that both copies have a size
  // known where this is inlined and cost no call.
  void replace_end(size_t at, const char* figure, size_t figure_length, std::string_view tail) {
    std::memcpy(text_ + at, figure, kShortPiece);
    std::memcpy(text_ + at + figure_length, tail.data(), tail.size());
    length_ = at + figure_length + tail.size();
  }

  // Appends `count` copies to `out`, written in place, the number stepped
  // between two; `after_step()` is called after each step and may change
  // the text's end, keeping every copy within `longest` bytes.
  template <typename AfterStep>
  void append(OutputBuffer& out, std::uint64_t count, size_t longest, AfterStep after_step) {
    char* at = out.reserve(count * longest + kPiece);
    Counter counter = counter_;
    for (std::uint64_t copy = 0; copy < count; ++copy) {
      if (copy > 0) {
        counter.step();
        after_step();
      }
      at = write(at, counter);
    }
    counter_ = counter;
    out.commit_to(at);
  }

 private:
  static constexpr int kWordBytes = 8;
  // A digit is kept as digit + kBias; digit + kBias - kToText is its
  // character.
  static constexpr std::uint64_t kBias = 246;
  static constexpr std::uint64_t kToText = kBias - '0';

  // The counter, with all it needs to step and to write itself: kept in a
  // local through a loop of copies, it stays in registers, which the
  // stores through a char pointer could otherwise change for all the
  // compiler knows.
  struct Counter {
    // Adds the step to the number.
    void step() {
      const std::uint64_t sum_low = low + step_low;
      const std::uint64_t carry = sum_low < low ? 1 : 0;
      low = rebias(sum_low, ones_low);
      high = rebias(high + step_high + carry, ones_high);
    }
    // Writes the counter's bytes into the text at `at`.
    void write(char* at) const {
      store_reversed(at + window_at, (high - ones_high * kToText) | head_high);
      store_reversed(at + window_at + kWordBytes, (low - ones_low * kToText) | head_low);
    }

    // The counter's bytes, read back to front: the number's lowest digit
    // in the lowest byte of low, the first byte in the highest byte of
    // high. Digits are biased by kBias; the other bytes are 0 here and kept
    // in head_*.
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint64_t step_high = 0;
    std::uint64_t step_low = 0;
    // 1 in each byte that holds a digit.
    std::uint64_t ones_high = 0;
    std::uint64_t ones_low = 0;
    // The text's bytes in front of the number, 0 where digits are.
    std::uint64_t head_high = 0;
    std::uint64_t head_low = 0;
    size_t window_at = 0;  // where the counter's bytes start in the text
  };

  // Writes the text with `counter`'s number at `at` and returns its end;
  // `at` must have room for length() + kPiece bytes.
  char* write(char* at, const Counter& counter) const {
    for (size_t piece = 0; piece < length_; piece += kPiece) {
      std::memcpy(at + piece, text_ + piece, kPiece);
    }
    counter.write(at);
    return at + length_;
  }

  // The lowest kDigits decimal digits of `number`, one per byte, the lowest
  // digit in the lowest byte of `low`.
  static void spread_digits(std::uint64_t number, std::uint64_t& high, std::uint64_t& low);
  // Eight bytes of text read back to front: its last byte lowest.
  static std::uint64_t load_reversed(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return __builtin_bswap64(word);
  }
  static void store_reversed(char* at, std::uint64_t word) {
    word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
  }
  // After an addition, a digit that carried out holds 0 .. 9 (its top bit
  // clear) and gets its bias back; the others still hold digit + kBias.
  static std::uint64_t rebias(std::uint64_t word, std::uint64_t digit_ones) {
    return word + ((~word >> 7) & digit_ones) * kBias;
  }

  // The template, with room past its longest for replace_end's copy of a
  // figure.
  char text_[kMaxLength + kShortPiece] = {};
  size_t length_ = 0;
  Counter counter_;
};
