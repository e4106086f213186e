#pragma once
// The check of one painting (cPainter::check_combination) and the counter
// shared by all threads that numbers every check.
#include <atomic>
#include <cstdint>

// Counts checks over all threads and numbers them: a check's number is the
// counter's value after its own increment. Wraps modulo 2^32.
extern std::atomic<std::int32_t> combination_count;

// Takes the numbers of `count` consecutive checks with one increment and
// returns the number of the last of them.
std::int32_t draw_check_numbers(std::uint64_t count);

// The numbers of one walk's checks, drawn lazily: a check that writes
// nothing needs no number at once, so the checks skipped over take theirs
// together with the next check that writes, or at settle(). The counter then
// ends where checking one by one leaves it, at one increment per record
// instead of one per check.
class CheckNumbers {
 public:
  // `count` checks made that need no number now.
  void skip(std::uint64_t count) { pending_ += count; }
  // The number of the check that follows `skipped` more checks without a
  // number: all of them take theirs now.
  std::int32_t draw_after(std::uint64_t skipped) {
    const std::uint64_t count = pending_ + skipped + 1;
    pending_ = 0;
    return draw_check_numbers(count);
  }
  // Draws the numbers of every check skipped so far.
  void settle() {
    if (pending_ > 0) draw_check_numbers(pending_);
    pending_ = 0;
  }

 private:
  std::uint64_t pending_ = 0;
};
