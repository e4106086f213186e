// A thread's walk: the header, then save point after save point, jumping
// between valid paintings where the search applies and checking index by
// index where it does not.
#include "enumerate/calculate_thread.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "enumerate/combination_check.h"
#include "enumerate/combination_index.h"
#include "enumerate/results_promise.h"
#include "enumerate/results_record.h"
#include "enumerate/stop_request.h"
#include "enumerate/valid_search.h"
#include "sys/console.h"
#include "sys/file_names.h"

namespace {

// A walk over at least period / kListingThresholdDivisor indices has its
// search narrowed to its share (see ThreadWalk): with eight such threads the
// list of all valid paintings costs no more than their own searches would.
constexpr std::int64_t kListingThresholdDivisor = 8;

// Where a walk stands: the next index to check and the iterations left, that
// one included.
struct Cursor {
  std::int64_t index;
  std::uint64_t left;

  // The cursor `steps` iterations on. REQUIRES: steps <= left. With none
  // left the index stays at the last one, so it never runs past the 64-bit
  // range.
  Cursor after(std::uint64_t steps, std::uint64_t stride) const {
    const std::uint64_t rest = left - steps;
    return {rest > 0 ? walk_advance(index, steps, stride) : index, rest};
  }
};

// One run of one thread's loop, from its current position to its end.
class ThreadWalk {
 public:
  ThreadWalk(cPainter& painter, int a, int b, std::int64_t end, const WalkSettings& settings)
      : painter_(painter),
        files_(painter.files),
        a_(a),
        b_(b),
        stride_(static_cast<std::uint64_t>(b)),
        end_(end),
        period_(static_cast<std::uint64_t>(std::max<std::int64_t>(settings.save_period, 1))),
        first_index_(painter.current_pos),
        powers_(digit_powers(painter)) {
    if (settings.skip_invalid && ValidSearch::applies_to(painter)) {
      search_.emplace(painter);
      // Narrowing the search to the share lists every valid painting of the
      // model once per process: worth it when this walk alone would search
      // through a large part of the period. Where the search is not
      // narrowed, next_in_share passes over the other shares' paintings.
      if (first_index_ >= 0 && first_index_ < end &&
          walk_distance(first_index_, end) >=
              static_cast<std::uint64_t>(search_->period() / kListingThresholdDivisor)) {
        search_->restrict_to_share(
            b, static_cast<int>(walk_remainder(first_index_, b)),
            settings.valid_list != nullptr ? *settings.valid_list : own_list_);
      }
    }
  }

  // kRangeDone at the end of the range, kFailed when the results file or the
  // history log failed, kStopped on a stop request (see stop).
  ThreadEnd run();

 private:
  ThreadEnd stop();
  void save(std::int64_t index);
  Cursor save_stretches_without_valid(Cursor at);
  std::uint64_t periods_before_last(Cursor at) const;
  std::uint64_t periods_without_valid(Cursor at, std::uint64_t most);
  Cursor walk_one_by_one(Cursor at, std::uint64_t count);
  bool walk_valid_only(std::int64_t index, std::uint64_t count);
  std::optional<std::int64_t> next_in_share(std::int64_t from, std::int64_t last);

  cPainter& painter_;
  ThreadFiles& files_;
  const int a_;
  const int b_;
  const std::uint64_t stride_;  // b_
  const std::int64_t end_;
  const std::uint64_t period_;  // iterations between two save points
  const std::int64_t first_index_;
  const std::vector<std::int64_t> powers_;
  CheckNumbers numbers_;
  std::optional<ValidSearch> search_;
  ValidList own_list_;  // where the run shares none
  // The next valid index at or after the last search start, in this share
  // or any (see restrict_to_share); nullopt once known that none is left.
  bool candidate_known_ = false;
  std::optional<std::int64_t> candidate_;
};

ThreadEnd ThreadWalk::run() {
  if (painter_.current_pos >= end_) return ThreadEnd::kRangeDone;
  Cursor at{painter_.current_pos, walk_count_below(painter_.current_pos, end_, stride_)};
  while (at.left > 0) {
    if (search_ && at.index >= 0) at = save_stretches_without_valid(at);
    save(at.index);
    const bool one_by_one = !search_ || at.index < 0;
    // A slow stretch saves every time, as often as the save period asks.
    if ((one_by_one || files_.flush_due()) && !files_.flush(Flush::kMidway)) {
      return ThreadEnd::kFailed;
    }
    // A stop asked for ends the walk at this save point; looked at after the
    // flush, which may have waited for the console until the stop came.
    if (stop_requested() != 0) return stop();
    const std::uint64_t count = std::min(at.left, period_);
    const Cursor rest = walk_one_by_one(at, count);
    if (painter_.results.failed()) {
      files_.stop_after(painter_.results);
      return ThreadEnd::kFailed;
    }
    const std::uint64_t unchecked = count - (at.left - rest.left);
    at = rest;
    if (unchecked > 0) {
      if (!walk_valid_only(at.index, unchecked)) return ThreadEnd::kFailed;
      at = at.after(unchecked, stride_);
    }
  }
  numbers_.settle();
  return ThreadEnd::kRangeDone;
}

// Ends the walk at the save point just queued, before its index is checked:
// the last flush makes it a checkpoint, so the state file names exactly the
// next index, whose history block is the last in the log, and a resume
// checks nothing twice.
ThreadEnd ThreadWalk::stop() {
  numbers_.settle();
  if (!files_.flush(Flush::kLast)) return ThreadEnd::kFailed;
  return files_.position_saved() ? ThreadEnd::kStopped : ThreadEnd::kStoppedUnsaved;
}

// The save point at `index`: its position and the end go to the painter's
// resume state, which queues its save.
void ThreadWalk::save(std::int64_t index) {
  painter_.current_pos = index;
  painter_.end_pos = end_;
  painter_.autosave(a_);
}

// Most save points start a stretch without a valid painting of this share:
// those ahead, up to the one before the next valid painting, are saved here
// together (their lines, then their history blocks), as many as the output
// takes before a flush is due, so that the files get what run's loop would
// give them. The last stretch of the run is always left to that loop.
// Returns the cursor past them.
Cursor ThreadWalk::save_stretches_without_valid(Cursor at) {
  const std::uint64_t most = std::min(periods_before_last(at), files_.save_points_before_flush());
  if (most == 0) return at;
  const std::uint64_t count = periods_without_valid(at, most);
  if (count == 0) return at;
  painter_.current_pos = at.index;
  painter_.end_pos = end_;
  painter_.autosave_stretch(period_ * stride_, count);
  numbers_.skip(count * period_);
  return at.after(count * period_, stride_);
}

// How many whole save periods from `at` on come before the walk's last one;
// 0 where a period's span of indices does not fit in 64 bits.
std::uint64_t ThreadWalk::periods_before_last(Cursor at) const {
  if (at.left <= period_ || period_ > std::numeric_limits<std::uint64_t>::max() / stride_) {
    return 0;
  }
  return (at.left - 1) / period_;
}

// How many of the `most` save periods from `at` on hold no valid painting of
// this share. REQUIRES: most <= periods_before_last(at).
std::uint64_t ThreadWalk::periods_without_valid(Cursor at, std::uint64_t most) {
  const std::optional<std::int64_t> valid =
      next_in_share(at.index, walk_advance(at.index, most * period_ - 1, stride_));
  if (!valid) return most;
  return walk_distance(at.index, *valid) / (period_ * stride_);
}

// Checks up to `count` indices one by one, while they are below zero or the
// search does not apply, as the reference walk does; returns where it
// stopped.
Cursor ThreadWalk::walk_one_by_one(Cursor at, std::uint64_t count) {
  for (; count > 0 && (!search_ || at.index < 0); --count) {
    numbers_.settle();
    assign_digits(painter_, at.index, powers_);
    painter_.check_combination();
    at = at.after(1, stride_);
    if (painter_.results.failed()) break;
  }
  return at;
}

// Visits `count` indices from `index` on, all at or above zero, checking only
// those whose painting is valid. False when the results file failed.
bool ThreadWalk::walk_valid_only(std::int64_t index, std::uint64_t count) {
  const std::int64_t last = walk_advance(index, count - 1, stride_);
  std::uint64_t next_ordinal = 0;  // of the next index to check, from `index` on
  std::int64_t from = index;
  while (std::optional<std::int64_t> valid = next_in_share(from, last)) {
    const std::uint64_t ordinal = walk_distance(index, *valid) / stride_;
    assign_digits(painter_, *valid, powers_);
    painter_.check_numbered_combination(numbers_.draw_after(ordinal - next_ordinal));
    next_ordinal = ordinal + 1;
    if (painter_.results.failed()) return files_.stop_after(painter_.results);
    if (*valid == last) break;
    from = *valid + 1;
  }
  numbers_.skip(count - next_ordinal);
  return true;
}

// The first valid index of this share in from .. last.
std::optional<std::int64_t> ThreadWalk::next_in_share(std::int64_t from, std::int64_t last) {
  while (true) {
    if (!candidate_known_ || (candidate_ && *candidate_ < from)) {
      candidate_ = search_->next_valid(from);
      candidate_known_ = true;
    }
    if (!candidate_ || *candidate_ > last) return std::nullopt;
    if (on_walk_after(*candidate_, first_index_, b_)) return candidate_;
    if (*candidate_ == last) return std::nullopt;
    from = *candidate_ + 1;
  }
}

// The indices between two save points of a walk with `stride`.
std::int64_t save_step(const WalkSettings& settings, int stride) {
  return std::max<std::int64_t>(settings.save_period, 1) * stride;
}

}  // namespace

ThreadEnd calculate_thread(cPainter* painter, int a, int b, const WalkSettings& settings) {
  if (stop_requested() != 0) return ThreadEnd::kStopped;
  cPainter& p = *painter;
  if (!p.inite(a)) return ThreadEnd::kFailed;
  if (!p.files.open({results_file_name(a), p.history_log_name(a), p.state_file_name(a)},
                    results_tail_rule(p, a, b), settings.flush_bytes)) {
    return ThreadEnd::kFailed;
  }
  // A stop asked for while a long log was read leaves the files as they are.
  if (!hold_state_to_results(p, b, save_step(settings, b))) {
    return stop_requested() != 0 && !p.files.history().failed() && !p.results.failed()
               ? ThreadEnd::kStopped
               : ThreadEnd::kFailed;
  }
  const bool end_found = p.end_pos != 0;
  const std::int64_t end = end_found ? p.end_pos : digit_powers(p).back();
  console_write(thread_started_line(a));
  if (!end_found) console_write(kEndNotFoundLine);
  console_write(steps_line(end));
  p.results.append(results_header(graph_names[static_cast<size_t>(p.graph_kind)], b, a, p.begin_pos,
                                  p.current_pos, end, end_found));

  ThreadWalk walk(p, a, b, end, settings);
  if (const ThreadEnd walked = walk.run(); walked != ThreadEnd::kRangeDone) return walked;
  p.results.append(kClosingLines);
  return p.files.flush(Flush::kLast) ? ThreadEnd::kRangeDone : ThreadEnd::kFailed;
}
