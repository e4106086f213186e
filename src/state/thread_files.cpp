// Opening, queueing, flushing and checkpointing one thread's files.
#include "state/thread_files.h"

#include <exception>
#include <string_view>

#include "sys/folder_sync.h"
#include "text/history_block.h"

namespace {

// How much longer than the last one a later save point can be: its two
// positions up to 20 digits each, its figure up to 13 characters.
constexpr size_t kSaveGrowth = 64;

}  // namespace

bool ThreadFiles::read_state(const std::string& path, std::optional<StatePositions>& positions) {
  if (std::optional<FileError> error = read_state_file(state_, path, positions)) {
    report_state(*error);
    return false;
  }
  return true;
}

bool ThreadFiles::open(const ThreadFileNames& names, const AppendFile::TailRule& results_rule,
                       size_t flush_bytes) {
  names_ = names;
  flush_bytes_ = flush_bytes;
  results_.set_autoflush_bytes(flush_bytes);
  last_checkpoint_ = Clock::now();
  // Both ends are judged before either file is changed: a thread whose file
  // is refused touches neither.
  return open_and_judge(history_, names.history, OpenMode::kIfPresent, history_rule()) &&
         open_and_judge(results_, names.results, OpenMode::kCreate, results_rule) &&
         cut_torn_tail(results_) && cut_torn_tail(history_);
}

bool ThreadFiles::open_and_judge(AppendFile& file, const std::string& name, OpenMode mode,
                                 const AppendFile::TailRule& rule) {
  if (file.open(name, mode) && !file.created()) file.judge_tail(rule);
  return !file.failed() || stop_after(file);
}

bool ThreadFiles::cut_torn_tail(AppendFile& file) {
  if (file.is_open()) file.cut_torn_tail();
  return !file.failed() || stop_after(file);
}

void ThreadFiles::report_state(const FileError& error) {
  if (state_reported_) return;
  state_reported_ = true;
  report_failure(error);
}

AppendFile::TailRule ThreadFiles::history_rule() const {
  const int a = a_;
  return {kHistoryTailWindow, [a](std::string_view tail, bool from_start) {
            return kept_history_length(tail, from_start, a);
          }};
}

void ThreadFiles::update_texts(const StatePositions& at) {
  if (!block_text_ || texts_for_.begin_pos != at.begin_pos || texts_for_.end_pos != at.end_pos) {
    block_text_.emplace(a_, at.begin_pos, at.end_pos);
    line_text_.emplace(at.begin_pos, at.end_pos);
    texts_for_ = at;
  }
}

void ThreadFiles::queue_save_point(const StatePositions& at) {
  update_texts(at);
  line_text_->append(lines_, at.current_pos);
  block_text_->append(history_blocks_, at.current_pos);
  queued_state_ = at;
  state_queued_ = true;
}

StatePositions ThreadFiles::queue_save_stretch(const StatePositions& first, std::uint64_t step,
                                               std::uint64_t count) {
  update_texts(first);
  line_text_->append_stretch(lines_, first.current_pos, step, count);
  block_text_->append_stretch(history_blocks_, first.current_pos, step, count);
  queued_state_ = first;
  queued_state_.current_pos =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(first.current_pos) + (count - 1) * step);
  state_queued_ = true;
  return queued_state_;
}

std::uint64_t ThreadFiles::save_points_before_flush() const {
  const size_t queued = queued_bytes();
  if (!block_text_ || block_text_->length() == 0 || queued >= flush_bytes_) return 0;
  const size_t each = block_text_->length() + line_text_->length() + kSaveGrowth;
  // Each save point stays below the flush size, as saving them one by one
  // would not have flushed before the next.
  return (flush_bytes_ - queued - 1) / each;
}

bool ThreadFiles::stop_after(AppendFile& file) {
  file.report_error();
  return discard_queued();
}

bool ThreadFiles::discard_queued() {
  // Lines held back for a busy console belong to save points written before;
  // so do the lines the console is taking while this runs before its wait.
  if (!writing_lines_) {
    if (lines_held_ > 0) console_write_progress(lines_.view().substr(0, lines_held_));
    lines_.clear();
    lines_held_ = 0;
  }
  history_blocks_.clear();
  state_queued_ = false;
  return false;
}

// The progress lines go out once the records and history blocks of their
// save points are written, at the flush that writes those, or at a later one
// while another thread is writing to the console: rather than wait for it,
// the thread goes on with its walk. They do not wait for the state file,
// which would hold a second of console text in memory. Once a stop is asked
// for, the console takes them only as far as it can at once (see
// sys/console.h), so the stop's checkpoint never waits on it.
//
// A console that takes nothing more (a pipe nobody reads, a paused terminal)
// holds the walk once a flush's worth of lines waits for it: the lines are
// not dropped. What the walk has done must not wait with it: before the
// thread waits, a checkpoint makes its files durable at its last written
// block, so a pause of any length loses nothing to a kill or a power failure.
bool ThreadFiles::flush(Flush kind) {
  results_.write_out();
  if (results_.failed()) return stop_after(results_);
  // A block that cannot be written stops the thread before its state file
  // passes it, so that the log keeps no hole.
  if (!write_history()) return discard_queued();
  const auto now = Clock::now();
  if (kind == Flush::kLast || now - last_checkpoint_ >= kCheckpointInterval) {
    if (!checkpoint(kind, kind == Flush::kLast ? Durability::kDurable : Durability::kCached)) {
      return false;
    }
    last_checkpoint_ = now;
  }
  // One reference captured, so that the hook is made without an allocation.
  struct Wait {
    ThreadFiles* files;
    Flush kind;
    bool saved = true;
    bool called = false;  // the next call is the lasting wait's
  } wait{this, kind};
  const auto before_wait = [&wait] {
    wait.saved = wait.files->checkpoint_before_wait(wait.kind, wait.called) && wait.saved;
    wait.called = true;
  };
  writing_lines_ = true;
  bool written = true;
  if (kind == Flush::kLast || lines_.size() >= flush_bytes_) {
    console_write_progress(lines_.view(), before_wait);
  } else {
    written = console_try_write_progress(lines_.view(), before_wait);
  }
  writing_lines_ = false;
  if (written) {
    lines_.clear();
    lines_held_ = 0;
  } else {
    lines_held_ = lines_.size();
  }
  return wait.saved;
}

bool ThreadFiles::write_history() {
  if (history_blocks_.empty()) return true;
  try {
    // A log absent at the start is created at the first block; one put at
    // its name meanwhile is judged as at the start.
    if (!history_.is_open() &&
        (!open_and_judge(history_, names_.history, OpenMode::kCreate, history_rule()) ||
         !cut_torn_tail(history_))) {
      return false;
    }
    history_.write_out(history_blocks_.view());
    history_blocks_.clear();
    blocks_past_durable_state_ = true;
    return !history_.failed() || stop_after(history_);
  } catch (const std::exception&) {  // autosave's history phase reports by name; no later save
    history_blocks_.clear();
    console_write("\nlogini::autosave() : error saving old state : filename (" + names_.history +
                  ")\n");
    return false;
  }
}

// A record in a results file that was deleted or replaced is lost: the file
// must still be the one at its name before the sync makes its records
// durable and the state file may pass them. So must the history log, whose
// blocks the state file passes too, and which is made durable as well, so
// that after a power failure the log keeps no hole below the save point the
// state file names; and so must the state file itself.
bool ThreadFiles::checkpoint(Flush kind, Durability durability) {
  if (history_.is_open() && !history_.still_at_path()) return stop_after(history_);
  // One commit for both files where the system allows: the log's blocks go
  // to the disk first, then the results file's sync commits them with its
  // own, and the log's sync after it has little left to wait for. 5% less
  // wall time on disk: bench/full-run (bench/notes/checkpoint-write-back.md).
  if (history_.is_open()) history_.write_back();
  if (!results_.still_at_path() || !results_.sync() ||
      (kind == Flush::kLast && !results_.close())) {
    return !results_.failed() || stop_after(results_);
  }
  if (history_.is_open() && !history_.sync()) return stop_after(history_);
  if (save_state(durability) && durability == Durability::kDurable) {
    blocks_past_durable_state_ = false;
  }
  // Nothing more is saved through a state file's name that leads elsewhere
  // by now.
  return state_save_ != StateSave::kReplaced || discard_queued();
}

// Before a wait for the console: a checkpoint with the state file synced, as
// at the thread's end but with the results file kept open (none at the end,
// which has just made one, nor where no block was written since the last);
// then the working folder is synced, so that the state file's rename is
// there for good too, as the end of the run would make it. Before a wait
// that may be short, only when the last checkpoint is not recent: one before
// every wait made 4 to 5 times the syncs and 1.45 times the CPU time of a
// run to a pty drained fast (bench/notes/console-wait-checkpoint.md).
bool ThreadFiles::checkpoint_before_wait(Flush kind, bool lasting) {
  if (!lasting && Clock::now() - last_checkpoint_ < kRecentCheckpoint) return true;
  if (kind == Flush::kMidway && blocks_past_durable_state_) {
    if (!checkpoint(Flush::kMidway, Durability::kDurable)) return false;
    last_checkpoint_ = Clock::now();
  }
  if (state_save_ != StateSave::kRenamePending) return true;
  state_save_ = StateSave::kDurable;
  if (std::optional<FileError> error = sync_folder_of(names_.state)) {
    report_state(FileError{names_.state, FileErrorCode::kCannotSave, error->reason});
  }
  return true;
}

// With kDurable the state file is synced, also when its newest text was
// written before. A failure is reported once; the thread goes on, unless the
// state file was deleted or replaced (kReplaced): then it stops, and
// nothing is saved through whatever is at its name now. False when the state
// file does not hold the newest position: this save failed, or, with nothing
// new to save, an earlier one did.
bool ThreadFiles::save_state(Durability durability) {
  if (!state_queued_ &&
      !(durability == Durability::kDurable && state_save_ == StateSave::kCached)) {
    return position_saved();
  }
  state_queued_ = false;
  state_save_ = StateSave::kFailed;
  try {
    // A state file that was never read (a test's saves) is found at its
    // first save.
    bool absent = false;
    std::optional<FileError> error;
    if (!state_.found()) error = state_.find(names_.state, absent);
    if (!error) error = state_.save(format_state_text(queued_state_), durability);
    if (error) {
      report_state(*error);
      if (error->code == FileErrorCode::kDeletedOrReplaced) state_save_ = StateSave::kReplaced;
      return false;
    }
    state_save_ =
        durability == Durability::kCached ? StateSave::kCached : StateSave::kRenamePending;
    return true;
  } catch (const std::exception&) {  // autosave's state phase reports by name; the thread goes on
    console_write("\nlogini::autosave() : error saving old state : filename (" + names_.state +
                  ")\n");
    return false;
  }
}
