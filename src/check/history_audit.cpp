// Fast path: the bytes at the front of the window are compared with the
// block predicted for the next save point (memcmp); a block that differs is
// parsed, judged and becomes the base of the next prediction.
#include "check/history_audit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "enumerate/combination_index.h"
#include "enumerate/history_runs.h"
#include "sys/file_window.h"
#include "text/decimal_text.h"
#include "text/history_block.h"
#include "text/save_point_text.h"

namespace {

// More than any block's length: a window holding this much holds a whole
// block, if one is there.
constexpr size_t kLookahead = 512;

// The text of the block of the next save point, kept up to date by adding
// the step to its position's digits in place.
class BlockPrediction {
 public:
  BlockPrediction(int a, std::int64_t step) : a_(a), step_(step) {
    std::int64_t rest = step;
    while (rest > 0 && rest % 10 == 0) {
      rest /= 10;
      ++step_zeros_;
    }
    for (; rest > 0 && step_digit_count_ < step_digits_.size(); rest /= 10) {
      step_digits_[step_digit_count_++] = static_cast<int>(rest % 10);
    }
  }

  void reset(std::int64_t begin, std::int64_t position, std::int64_t end) {
    begin_ = begin;
    end_ = end;
    position_ = position;
    text_ = history_block_head(a_, begin);
    digits_at_ = text_.size();
    append_decimal(text_, position);
    digits_end_ = text_.size();
    text_ += history_block_tail(end);
  }

  // To the next save point; false when its position does not fit in 64 bits.
  bool advance() {
    if (position_ > std::numeric_limits<std::int64_t>::max() - step_) return false;
    position_ += step_;
    if (position_ - step_ < 0 || !add_in_place()) reset(begin_, position_, end_);
    return true;
  }

  std::string_view text() const { return text_; }
  std::int64_t position() const { return position_; }

 private:
  // Adds the step to the digits; false when the sum needs a digit more.
  // Only the step's digits above its trailing zeros are added (the save
  // step 25600000 has three), since this runs for nearly every block.
  bool add_in_place() {
    const size_t added = step_zeros_ + step_digit_count_;
    if (digits_end_ - digits_at_ <= added) return false;
    char* digit = text_.data() + digits_end_ - step_zeros_;
    int carry = 0;
    for (size_t i = 0; i < step_digit_count_; ++i) {
      --digit;
      const int sum = *digit + step_digits_[i] + carry;  // '0' + 0 .. 19
      carry = sum > '9' ? 1 : 0;
      *digit = static_cast<char>(sum - 10 * carry);
    }
    const char* const first = text_.data() + digits_at_;
    while (carry > 0) {
      if (digit == first) return false;
      --digit;
      if (*digit == '9') {
        *digit = '0';
      } else {
        ++*digit;
        carry = 0;
      }
    }
    return true;
  }

  const int a_;
  const std::int64_t step_;
  size_t step_zeros_ = 0;
  // The digits above the zeros, least significant first.
  std::array<int, kMaxDecimalLength> step_digits_{};
  size_t step_digit_count_ = 0;
  std::int64_t begin_ = 0;
  std::int64_t end_ = 0;
  std::int64_t position_ = 0;
  std::string text_;
  size_t digits_at_ = 0;
  size_t digits_end_ = 0;
};

// What is wrong with the lines at the front of `text`, which are no block
// of thread `a`.
std::string damage(std::string_view text, int a) {
  if (!text.starts_with(kBlockCutlineHead)) {
    return "not a line of a history block of thread #" + std::to_string(a);
  }
  std::string_view thread = text.substr(kBlockCutlineHead.size());
  thread = thread.substr(0, thread.find_first_not_of("0123456789"));
  if (!thread.empty() && thread != std::to_string(a)) {
    return "a history block of thread #" + std::string(thread) + ", not of thread #" +
           std::to_string(a);
  }
  return "a history block cut short or damaged";
}

}  // namespace

HistoryAudit audit_history(const std::string& name, int a, std::int64_t step,
                           ProblemList& problems) {
  HistoryAudit audit;
  FileWindow window;
  if (std::optional<FileError> refused = window.open(name, audit.absent)) {
    problems.add(0, refused->text());
    return audit;
  }
  if (audit.absent) return audit;
  // The runs, read as a start reads them; their lines are found below.
  const std::optional<std::vector<LoggedRun>> runs = read_history_runs(
      window.text_length(),
      [&window](off_t offset, size_t count, char* out) {
        return window.read_at(offset, count, out);
      },
      a, step);
  if (!runs) {
    problems.add(0, window.error() ? window.error()->text() : "cannot read");
    return audit;
  }
  audit.runs = *runs;
  audit.run_lines.assign(audit.runs.size(), 0);
  size_t next_run = 0;
  // Notes a block's line, when it is the first of the next run. A run
  // begins where the block before it does not predict it, so only blocks
  // that are parsed can begin one.
  const auto at_block = [&](size_t line) {
    if (next_run < audit.runs.size() &&
        audit.runs[next_run].offset == static_cast<off_t>(window.offset())) {
      audit.run_lines[next_run++] = line;
    }
  };
  // The starts met so far, for the note on a start no save point holds.
  std::vector<LoggedRun> seen;
  BlockPrediction prediction(a, step);
  bool predicting = false;
  bool at_end = false;
  bool after_damage = false;
  size_t line = 1;  // of the front of the window
  while (true) {
    std::string_view bytes = window.bytes();
    if (bytes.size() < kLookahead && !at_end) {
      at_end = !window.read_more();
      if (window.error()) {
        problems.add(line, window.error()->text());
        return audit;
      }
      continue;
    }
    if (bytes.empty()) break;
    const std::string_view predicted = prediction.text();
    if (predicting && bytes.size() >= predicted.size() &&
        std::memcmp(bytes.data(), predicted.data(), predicted.size()) == 0) {
      window.consume(predicted.size());
      line += kHistoryBlockLines;
      ++audit.blocks;
      seen.back().last = prediction.position();
      predicting = prediction.advance();
      continue;
    }
    if (const std::optional<HistoryBlockFields> block = parse_history_block(bytes, a)) {
      at_block(line);
      // A block after damaged lines may go on with the run they interrupted.
      const bool goes_on = after_damage && !seen.empty() && seen.back().begin == block->begin &&
                           seen.back().end == block->end && block->position > seen.back().last &&
                           on_walk(block->position, seen.back().first, step);
      after_damage = false;
      const bool held = std::any_of(seen.begin(), seen.end(), [&](const LoggedRun& run) {
        return run.holds(block->position, step);
      });
      if (audit.blocks > 0 && !held && !goes_on) {
        problems.add_note(line, "a start at position " + std::to_string(block->position) +
                                    " that no earlier save point holds: set by hand, or gone "
                                    "back to for missing records");
      }
      seen.push_back({block->position, block->position, block->begin, block->end, 0});
      if (block->position >= block->end) {
        problems.add(line, "position " + std::to_string(block->position) +
                               " is outside its range " + std::to_string(block->begin) + " .. " +
                               std::to_string(block->end));
      }
      window.consume(block->length);
      line += kHistoryBlockLines;
      ++audit.blocks;
      prediction.reset(block->begin, block->position, block->end);
      predicting = prediction.advance();
      continue;
    }
    const size_t newline = bytes.find('\n');
    if (at_end && newline == std::string_view::npos) break;
    if (at_end && match_history_block(bytes, a) == TextMatch::kStart) break;
    // Not a block: one problem for the lines up to the next block's start.
    problems.add(line, damage(bytes, a));
    do {
      const size_t next = window.bytes().find('\n');
      if (next == std::string_view::npos) {
        if (at_end) break;
        window.consume(window.bytes().size());
        at_end = !window.read_more();
        continue;
      }
      window.consume(next + 1);
      ++line;
      if (window.bytes().size() < kLookahead && !at_end) at_end = !window.read_more();
    } while (!window.bytes().empty() && !window.bytes().starts_with('='));
    predicting = false;
    after_damage = true;
  }
  const std::string_view rest = window.bytes();
  if (!rest.empty()) {
    if (match_history_block(rest, a) == TextMatch::kStart) {
      problems.add_note(line, "a torn history block at the end, which the next start cuts");
    } else {
      problems.add(line, "ends in text this program did not write (a start refuses the log)");
    }
  }
  note_nul_tail(window.nul_tail_bytes(), line, problems);
  return audit;
}
