// Flushes and checkpoints of one thread's output.
#include "enumerate/thread_output.h"

#include "sys/console.h"

namespace {

// How much longer than the last one a later save point can be: its two
// positions up to 20 digits each, its figure up to 13 characters.
constexpr size_t kSaveGrowth = 64;

}  // namespace

ThreadOutput::ThreadOutput(cPainter& painter, int a, std::int64_t end, size_t flush_bytes)
    : painter_(painter),
      a_(a),
      end_(end),
      flush_bytes_(flush_bytes),
      line_text_(painter.begin_pos, end),
      last_checkpoint_(std::chrono::steady_clock::now()) {}

void ThreadOutput::queue_save_point(std::int64_t index) {
  line_text_.append(lines_, index);
  painter_.current_pos = index;
  painter_.end_pos = end_;
  painter_.autosave(a_);
}

void ThreadOutput::queue_save_stretch(std::int64_t first, std::uint64_t step, std::uint64_t count) {
  line_text_.append_stretch(lines_, first, step, count);
  painter_.current_pos = first;
  painter_.end_pos = end_;
  painter_.autosave_stretch(a_, step, count);
}

std::uint64_t ThreadOutput::save_points_before_flush() const {
  const size_t last_save = painter_.last_save_bytes();
  const size_t queued = queued_bytes();
  if (last_save == 0 || queued >= flush_bytes_) return 0;
  const size_t each = last_save + line_text_.length() + kSaveGrowth;
  // Each save point stays below the flush size, as saving them one by one
  // would not have flushed before the next.
  return (flush_bytes_ - queued - 1) / each;
}

bool ThreadOutput::results_ok() {
  if (!painter_.results.failed()) return true;
  if (!failure_reported_) {
    failure_reported_ = true;
    report_failure(painter_.results.error());
  }
  return discard_queued();
}

bool ThreadOutput::discard_queued() {
  // Lines held back for a busy console belong to save points written before.
  if (lines_held_ > 0) console_write(lines_.view().substr(0, lines_held_));
  painter_.discard_saves();
  lines_.clear();
  lines_held_ = 0;
  return false;
}

// The progress lines go out once the records and history blocks of their
// save points are written, at the flush that writes those, or at a later one
// while another thread is writing to the console: rather than wait for it,
// the thread goes on with its walk. They do not wait for the state file,
// which would hold a second of console text in memory.
bool ThreadOutput::flush(bool last) {
  painter_.results.write_out();
  if (!results_ok()) return false;
  // A block that cannot be written stops the thread before its state file
  // passes it, so that the log keeps no hole.
  if (!painter_.write_history(a_)) return discard_queued();
  const auto now = std::chrono::steady_clock::now();
  if (last || now - last_checkpoint_ >= kCheckpointInterval) {
    if (!checkpoint(last)) return false;
    last_checkpoint_ = now;
  }
  if (last || lines_.size() >= flush_bytes_) {
    console_write(lines_.view());
  } else if (!console_try_write(lines_.view())) {
    lines_held_ = lines_.size();
    return true;
  }
  lines_.clear();
  lines_held_ = 0;
  return true;
}

// A record in a results file that was deleted or replaced is lost: the file
// must still be the one at its name before the sync makes its records
// durable and the state file may pass them.
bool ThreadOutput::checkpoint(bool last) {
  AppendFile& results = painter_.results;
  if (!results.still_at_path() || !results.sync() || (last && !results.close())) {
    return results_ok();
  }
  painter_.save_state(a_, last);
  return true;
}
