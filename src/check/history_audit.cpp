// Fast path: the bytes at the front of the window are compared with the
// block predicted for the next save point (memcmp); a block that differs is
// parsed, judged and becomes the base of the next prediction.
#include "check/history_audit.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "sys/file_window.h"
#include "text/decimal_text.h"
#include "text/history_block.h"
#include "text/save_point_text.h"

namespace {

// More than any block's length: a window holding this much holds a whole
// block, if one is there.
constexpr size_t kLookahead = 512;
constexpr size_t kBlockLines = 7;

std::string decimal(std::int64_t value) { return std::to_string(value); }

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
    text_ = kBlockCutlineHead;
    append_decimal(text_, a_);
    text_ += kBlockCutlineTail;
    append_decimal(text_, begin);
    text_ += kBlockCurrentLabel;
    digits_at_ = text_.size();
    append_decimal(text_, position);
    digits_end_ = text_.size();
    text_ += kBlockEndLabel;
    append_decimal(text_, end);
    text_ += '\n';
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

struct Block {
  std::int64_t begin = 0;
  std::int64_t position = 0;
  std::int64_t end = 0;
  size_t length = 0;
};

std::int64_t take_number(std::string_view& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

// The whole block of thread `a` at the front of `text`, if there is one.
std::optional<Block> read_block(std::string_view text, int a) {
  size_t length = 0;
  for (size_t lines = 0; lines < kBlockLines; ++lines) {
    const size_t newline = text.find('\n', length);
    if (newline == std::string_view::npos) return std::nullopt;
    length = newline + 1;
  }
  std::string_view block = text.substr(0, length);
  if (match_history_block(block, a) != TextMatch::kWhole) return std::nullopt;
  Block read;
  read.length = length;
  block.remove_prefix(kBlockCutlineHead.size() + decimal(a).size() + kBlockCutlineTail.size());
  read.begin = take_number(block);
  block.remove_prefix(kBlockCurrentLabel.size());
  read.position = take_number(block);
  block.remove_prefix(kBlockEndLabel.size());
  read.end = take_number(block);
  return read;
}

// What is wrong with the lines at the front of `text`, which are no block
// of thread `a`.
std::string damage(std::string_view text, int a) {
  if (!text.starts_with(kBlockCutlineHead)) {
    return "not a line of a history block of thread #" + std::to_string(a);
  }
  std::string_view thread = text.substr(kBlockCutlineHead.size());
  thread = thread.substr(0, thread.find_first_not_of("0123456789"));
  if (!thread.empty() && thread != decimal(a)) {
    return "a history block of thread #" + std::string(thread) + ", not of thread #" +
           std::to_string(a);
  }
  return "a history block cut short or damaged";
}

}  // namespace

bool LoggedPositions::holds(std::int64_t position) const {
  for (const Stretch& stretch : stretches_) {
    if (position >= stretch.first && position <= stretch.last &&
        (static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(stretch.first)) %
                static_cast<std::uint64_t>(step_) ==
            0) {
      return true;
    }
  }
  return false;
}

bool LoggedPositions::start_run(std::int64_t position, std::int64_t begin, std::int64_t end) {
  for (size_t i = 0; i < stretches_.size(); ++i) {
    const Stretch& stretch = stretches_[i];
    if (stretch.begin == begin && stretch.end == end && position >= stretch.first &&
        position <= stretch.last &&
        (static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(stretch.first)) %
                static_cast<std::uint64_t>(step_) ==
            0) {
      current_ = i;
      return true;
    }
  }
  if (stretches_.size() >= kMaxStretches) return false;
  stretches_.push_back({position, position, begin, end});
  current_ = stretches_.size() - 1;
  return true;
}

bool LoggedPositions::continues(std::int64_t position, std::int64_t begin, std::int64_t end) const {
  if (stretches_.empty()) return false;
  const Stretch& stretch = stretches_[current_];
  return stretch.begin == begin && stretch.end == end && position > stretch.last &&
         (static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(stretch.first)) %
                 static_cast<std::uint64_t>(step_) ==
             0;
}

void LoggedPositions::extend(std::int64_t position) {
  Stretch& stretch = stretches_[current_];
  if (position > stretch.last) stretch.last = position;
}

HistoryAudit audit_history(const std::string& name, int a, std::int64_t step,
                           ProblemList& problems) {
  HistoryAudit audit{false, 0, 0, LoggedPositions(step)};
  FileWindow window;
  if (std::optional<FileError> refused = window.open(name, audit.absent)) {
    problems.add(
        0, std::string(refused->what()) + (refused->reason.empty() ? "" : ": " + refused->reason));
    return audit;
  }
  if (audit.absent) return audit;
  BlockPrediction prediction(a, step);
  bool predicting = false;
  bool runs_kept = true;
  bool at_end = false;
  bool after_damage = false;
  size_t line = 1;  // of the front of the window
  while (true) {
    std::string_view bytes = window.bytes();
    if (bytes.size() < kLookahead && !at_end) {
      at_end = !window.read_more();
      if (window.error()) {
        problems.add(line, std::string(window.error()->what()) + ": " + window.error()->reason);
        return audit;
      }
      continue;
    }
    if (bytes.empty()) break;
    const std::string_view predicted = prediction.text();
    if (predicting && bytes.size() >= predicted.size() &&
        std::memcmp(bytes.data(), predicted.data(), predicted.size()) == 0) {
      window.consume(predicted.size());
      line += kBlockLines;
      ++audit.blocks;
      audit.logged.extend(prediction.position());
      predicting = prediction.advance();
      continue;
    }
    if (const std::optional<Block> block = read_block(bytes, a)) {
      // A block other than the predicted one starts a new run, unless it
      // goes on with the run that damaged lines interrupted.
      if (audit.blocks == 0) audit.first_position = block->position;
      const bool resumes_damaged_run =
          after_damage && audit.logged.continues(block->position, block->begin, block->end);
      after_damage = false;
      if (resumes_damaged_run) {
        audit.logged.extend(block->position);
      } else if (audit.blocks > 0 && !audit.logged.holds(block->position)) {
        problems.add(line, "a start at position " + decimal(block->position) +
                               ", which no earlier block holds");
      }
      if (block->position < 0 || block->position >= block->end) {
        problems.add(line, "position " + decimal(block->position) + " is outside its range " +
                               decimal(block->begin) + " .. " + decimal(block->end));
      }
      if (!resumes_damaged_run &&
          !audit.logged.start_run(block->position, block->begin, block->end) && runs_kept) {
        runs_kept = false;
        problems.add(line, "more than " + std::to_string(LoggedPositions::kMaxStretches) +
                               " runs of save points; later ones are not kept");
      }
      window.consume(block->length);
      line += kBlockLines;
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
