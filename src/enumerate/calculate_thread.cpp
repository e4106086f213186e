// A thread's walk: the header, then save point after save point, jumping
// between valid paintings where the search applies and checking index by
// index where it does not; output is queued and written out in an order
// that never saves a position past a record not yet durable.
#include "enumerate/calculate_thread.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "enumerate/combination_check.h"
#include "enumerate/combination_index.h"
#include "enumerate/progress_line.h"
#include "enumerate/results_record.h"
#include "enumerate/valid_search.h"
#include "io/byte_queue.h"
#include "io/console.h"

namespace {

// Enough of a results file's end to find its last line: a record of the
// built-in graph is a few hundred bytes.
constexpr size_t kResultsTailWindow = size_t{64} * 1024;
// A walk over at least 1/8 of the period has its search narrowed to its
// share (see ThreadWalk): with eight such threads the list of all valid
// paintings costs no more than their own searches would.
constexpr std::int64_t kListingPaysOff = 8;

// How much longer than the last one a later save point can be: its two
// positions up to 20 digits each, its figure up to 13 characters.
constexpr size_t kSaveGrowth = 64;

// How many of index, index + stride, ... lie below end (index < end).
std::uint64_t iterations_below(std::int64_t index, std::int64_t end, std::int64_t stride) {
  const std::uint64_t distance =
      static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(index);
  const std::uint64_t step = static_cast<std::uint64_t>(stride);
  return distance / step + (distance % step != 0 ? 1 : 0);
}

// The remainder of the indices first, first + stride, ... modulo the stride,
// from 0 to stride - 1 also for a first index below zero.
int share_remainder(std::int64_t first, int stride) {
  const std::int64_t remainder = first % stride;
  return static_cast<int>(remainder < 0 ? remainder + stride : remainder);
}

std::int64_t advance(std::int64_t index, std::uint64_t steps, std::int64_t stride) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(index) +
                                   steps * static_cast<std::uint64_t>(stride));
}

// One run of one thread's loop, from its current position to its end.
class ThreadWalk {
 public:
  ThreadWalk(cPainter& painter, int a, int b, std::int64_t end, const WalkSettings& settings)
      : painter_(painter),
        a_(a),
        b_(b),
        end_(end),
        settings_(settings),
        first_index_(painter.current_pos),
        powers_(digit_powers(painter)),
        last_checkpoint_(std::chrono::steady_clock::now()),
        progress_(painter.begin_pos, end) {
    if (settings.skip_invalid && ValidSearch::applies_to(painter)) {
      search_.emplace(painter);
      // Narrowing the search to the share lists every valid painting of the
      // model once per process: worth it when this walk alone would search
      // through a large part of the period. Where the search is not
      // narrowed, next_in_share passes over the other shares' paintings.
      if (first_index_ >= 0 && first_index_ < end &&
          static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(first_index_) >=
              static_cast<std::uint64_t>(search_->period() / kListingPaysOff)) {
        search_->restrict_to_share(b, share_remainder(first_index_, b));
      }
    }
  }

  // False when the results file failed and the thread must stop.
  bool run();
  // Writes out everything queued: records, then history blocks, then (at a
  // checkpoint) the state file, then progress lines. The thread's last flush
  // is always a checkpoint and closes the results file. False when the
  // results file failed.
  bool flush(bool last);

 private:
  bool results_ok();
  bool checkpoint(bool last);
  // The queued history blocks and progress lines that make a flush due; the
  // lines held back for a busy console do not count, or a backlog would
  // make every later flush smaller.
  size_t queued_bytes() const {
    return painter_.queued_save_bytes() + progress_lines_.size() - lines_held_;
  }
  // Queues the progress line, the history block and the state of the save
  // point at `index`.
  void queue_save_point(std::int64_t index) {
    progress_.append(progress_lines_, index);
    painter_.current_pos = index;
    painter_.end_pos = end_;
    painter_.autosave(a_);
  }
  void save_quiet_stretches(std::int64_t& index, std::uint64_t& left, std::uint64_t period);
  void walk_one_by_one(std::int64_t& index, std::uint64_t& count, std::uint64_t& left);
  bool walk_valid_only(std::int64_t index, std::uint64_t count);
  std::optional<std::int64_t> next_in_share(std::int64_t from, std::int64_t last);
  std::int32_t number_for(std::uint64_t ordinal);
  void settle_numbers();

  cPainter& painter_;
  const int a_;
  const int b_;
  const std::int64_t end_;
  const WalkSettings& settings_;
  const std::int64_t first_index_;
  const std::vector<std::int64_t> powers_;
  std::chrono::steady_clock::time_point last_checkpoint_;
  std::optional<ValidSearch> search_;
  ProgressLine progress_;
  ByteQueue progress_lines_;
  // How many bytes at the front of progress_lines_ a flush has already
  // passed on: their save points are written (see flush).
  size_t lines_held_ = 0;
  // Checks made in this run, and how many of them have drawn their numbers.
  std::uint64_t checked_ = 0;
  std::uint64_t numbered_ = 0;
  // The next valid index at or after the last search start, in this share
  // or any (see restrict_to_share); nullopt once known that none is left.
  bool candidate_known_ = false;
  std::optional<std::int64_t> candidate_;
  bool failure_reported_ = false;
};

bool ThreadWalk::results_ok() {
  if (!painter_.results.failed()) return true;
  if (!failure_reported_) {
    failure_reported_ = true;
    report_failure(painter_.results.path(), painter_.results.error_what(),
                   painter_.results.error_reason());
  }
  // Lines held back for a busy console belong to save points written before.
  if (lines_held_ > 0) console_write(progress_lines_.view().substr(0, lines_held_));
  painter_.discard_saves();
  progress_lines_.clear();
  lines_held_ = 0;
  return false;
}

// The progress lines go out once the records and history blocks of their
// save points are written, at the flush that writes those, or at a later one
// while another thread is writing to the console: rather than wait for it,
// the thread goes on with its walk. They do not wait for the state file,
// which would hold a second of console text in memory.
bool ThreadWalk::flush(bool last) {
  painter_.results.write_out();
  if (!results_ok()) return false;
  painter_.write_history(a_);
  const auto now = std::chrono::steady_clock::now();
  if (last || now - last_checkpoint_ >= kCheckpointInterval) {
    if (!checkpoint(last)) return false;
    last_checkpoint_ = now;
  }
  if (last || progress_lines_.size() >= settings_.flush_bytes) {
    console_write(progress_lines_.view());
  } else if (!console_try_write(progress_lines_.view())) {
    lines_held_ = progress_lines_.size();
    return true;
  }
  progress_lines_.clear();
  lines_held_ = 0;
  return true;
}

// The state file may name a position only once every record below it is
// durable: the results file is checked to be still the one at its name (a
// record in a deleted or replaced file is lost), synced, and only then the
// state file gets the newest queued position.
bool ThreadWalk::checkpoint(bool last) {
  AppendFile& results = painter_.results;
  if (!results.still_at_path() || !results.sync() || (last && !results.close())) {
    return results_ok();
  }
  painter_.save_state(a_, last);
  return true;
}

bool ThreadWalk::run() {
  std::int64_t index = painter_.current_pos;
  if (index >= end_) return true;
  std::uint64_t left = iterations_below(index, end_, b_);
  const std::uint64_t period =
      static_cast<std::uint64_t>(std::max<std::int64_t>(settings_.save_period, 1));
  while (left > 0) {
    if (search_ && index >= 0) save_quiet_stretches(index, left, period);
    queue_save_point(index);
    const bool one_by_one = !search_ || index < 0;
    // A slow stretch saves every time, as often as the save period asks.
    if (one_by_one || queued_bytes() >= settings_.flush_bytes) {
      if (!flush(false)) return false;
    }
    std::uint64_t count = std::min(left, period);
    walk_one_by_one(index, count, left);
    if (!results_ok()) return false;
    if (count > 0) {
      if (!walk_valid_only(index, count)) return false;
      left -= count;
      if (left > 0) index = advance(index, count, b_);
    }
  }
  settle_numbers();
  return true;
}

// Most save points start a stretch without a valid painting of this share:
// those ahead, up to the one before the next valid painting, are saved here
// together (their lines, then their history blocks), as many as the queues
// take before they reach the flush size, so that the files get what run's
// loop would give them. The last stretch of the run is always left to that
// loop.
void ThreadWalk::save_quiet_stretches(std::int64_t& index, std::uint64_t& left,
                                      std::uint64_t period) {
  const std::uint64_t stride = static_cast<std::uint64_t>(b_);
  if (left <= period || period > std::numeric_limits<std::uint64_t>::max() / stride) return;
  const size_t queued = queued_bytes();
  const size_t last_save = painter_.last_save_bytes();
  if (last_save == 0 || queued >= settings_.flush_bytes) return;
  // Each save point stays below the flush size, as in run's loop, which
  // would not have flushed before the next one.
  const size_t each = last_save + progress_.length() + kSaveGrowth;
  std::uint64_t count =
      std::min<std::uint64_t>((left - 1) / period, (settings_.flush_bytes - queued - 1) / each);
  if (count == 0) return;
  const std::uint64_t span = period * stride;
  if (std::optional<std::int64_t> valid =
          next_in_share(index, advance(index, count * period - 1, b_))) {
    count = std::min(
        count, (static_cast<std::uint64_t>(*valid) - static_cast<std::uint64_t>(index)) / span);
    if (count == 0) return;
  }
  progress_.append_stretch(progress_lines_, index, span, count);
  painter_.current_pos = index;
  painter_.end_pos = end_;
  painter_.autosave_stretch(a_, span, count);
  index = advance(index, count * period, b_);
  left -= count * period;
  checked_ += count * period;
}

// Checks index after index while they are below zero or the search does not
// apply; leaves `count` at the iterations left in this stretch.
void ThreadWalk::walk_one_by_one(std::int64_t& index, std::uint64_t& count, std::uint64_t& left) {
  while (count > 0 && (!search_ || index < 0)) {
    settle_numbers();
    assign_digits(painter_, index, powers_);
    painter_.check_combination();
    ++checked_;
    ++numbered_;
    --count;
    --left;
    if (left > 0) index += b_;
    if (painter_.results.failed()) return;
  }
}

// Visits `count` indices from `index` on, all at or above zero, checking only
// those whose painting is valid.
bool ThreadWalk::walk_valid_only(std::int64_t index, std::uint64_t count) {
  const std::int64_t last = advance(index, count - 1, b_);
  std::int64_t from = index;
  while (std::optional<std::int64_t> valid = next_in_share(from, last)) {
    const std::uint64_t ordinal =
        checked_ + (static_cast<std::uint64_t>(*valid) - static_cast<std::uint64_t>(index)) /
                       static_cast<std::uint64_t>(b_);
    assign_digits(painter_, *valid, powers_);
    painter_.check_numbered_combination(number_for(ordinal));
    if (!results_ok()) return false;
    if (*valid == last) break;
    from = *valid + 1;
  }
  checked_ += count;
  return true;
}

std::optional<std::int64_t> ThreadWalk::next_in_share(std::int64_t from, std::int64_t last) {
  while (true) {
    if (!candidate_known_ || (candidate_ && *candidate_ < from)) {
      candidate_ = search_->next_valid(from);
      candidate_known_ = true;
    }
    if (!candidate_ || *candidate_ > last) return std::nullopt;
    const std::uint64_t offset =
        static_cast<std::uint64_t>(*candidate_) - static_cast<std::uint64_t>(first_index_);
    if (offset % static_cast<std::uint64_t>(b_) == 0) return candidate_;
    if (*candidate_ == last) return std::nullopt;
    from = *candidate_ + 1;
  }
}

// The number of this run's check `ordinal` (0-based): the checks since the
// last drawn number take theirs together, in order.
std::int32_t ThreadWalk::number_for(std::uint64_t ordinal) {
  const std::uint64_t count = ordinal + 1 - numbered_;
  numbered_ = ordinal + 1;
  return draw_check_numbers(count);
}

void ThreadWalk::settle_numbers() {
  if (checked_ > numbered_) draw_check_numbers(checked_ - numbered_);
  numbered_ = checked_;
}

}  // namespace

void calculate_thread(cPainter* painter, int a, int b) {
  calculate_thread(painter, a, b, WalkSettings{});
}

void calculate_thread(cPainter* painter, int a, int b, const WalkSettings& settings) {
  cPainter& p = *painter;
  if (!p.inite(a)) return;
  const std::string results_name = "results" + std::to_string(a + 1) + ".txt";
  p.results.set_autoflush_bytes(settings.flush_bytes);
  if (!p.results.open(results_name) ||
      !p.results.cut_torn_tail(kResultsTailWindow, [&p](std::string_view tail, bool from_start) {
        return whole_results_length(tail, from_start, p);
      })) {
    report_failure(results_name, p.results.error_what(), p.results.error_reason());
    return;
  }
  std::string header = "\nbegin painting " + graph_names[static_cast<size_t>(p.graph_kind)] +
                       " graph \npreparing " + std::to_string(b) + " threads \n";
  const std::string started = "tread " + std::to_string(a + 1) + " started\n";
  console_write(started);
  header += started;
  std::int64_t end = p.end_pos;
  if (end == 0) {
    const std::string not_found =
        " number of steps of calculation in ini file not found. All interval used \n";
    console_write(not_found);
    header += not_found;
    end = digit_powers(p).back();
  }
  console_write(" number of steps of calculation = " + std::to_string(end) + "\n");
  header += "begin/currpos " + std::to_string(p.begin_pos) + " / " + std::to_string(p.current_pos) +
            " number of steps of calculation = " + std::to_string(end) + "\n";
  p.results.append(header);

  ThreadWalk walk(p, a, b, end, settings);
  if (!walk.run()) return;
  p.results.append("\ncalculate_mthrded() ended \n");
  walk.flush(true);
}
