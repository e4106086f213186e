// Restoring and saving one thread's positions; every file problem is
// reported by name and never stops the other threads.
#include "state/logini.h"

#include <exception>
#include <string_view>

#include "state/history_log.h"
#include "state/state_file.h"
#include "sys/console.h"
#include "sys/small_file.h"

logini::logini() : file_prefixes{"current", "log_ini"} {}

std::string logini::state_file_name(int a) const {
  return file_prefixes[0] + std::to_string(a) + ".ini";
}

std::string logini::history_log_name(int a) const {
  return file_prefixes[1] + std::to_string(a) + ".txt";
}

bool logini::inite(int a) {
  begin_pos = a;
  current_pos = a;
  end_pos = 0;
  try {
    std::optional<StatePositions> positions;
    if (std::optional<FileError> error = read_state_file(state_file_name(a), positions)) {
      report_failure(*error);
      return false;
    }
    if (positions) {
      begin_pos = positions->begin_pos;
      current_pos = positions->current_pos;
      end_pos = positions->end_pos;
    }
  } catch (const std::exception&) {
    begin_pos = a;
    current_pos = a;
    end_pos = 0;
    console_write("\nlogini::inite() : error parsing ini filename (" + state_file_name(a) + ")\n");
  }
  return true;
}

void logini::autosave(int a) {
  update_block_text(a);
  block_text_->append(history_blocks_, current_pos);
  queued_state_ = {begin_pos, current_pos, end_pos};
  state_queued_ = true;
}

void logini::autosave_stretch(int a, std::uint64_t step, std::uint64_t count) {
  if (count == 0) return;
  update_block_text(a);
  block_text_->append_stretch(history_blocks_, current_pos, step, count);
  current_pos =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(current_pos) + (count - 1) * step);
  queued_state_ = {begin_pos, current_pos, end_pos};
  state_queued_ = true;
}

void logini::update_block_text(int a) {
  if (!block_text_ || block_begin_ != begin_pos || block_end_ != end_pos) {
    block_text_.emplace(a, begin_pos, end_pos);
    block_begin_ = begin_pos;
    block_end_ = end_pos;
  }
}

bool logini::open_history(int a, bool create) {
  const bool opened = history_.open(history_log_name(a), create);
  if (opened && !history_.created()) {
    history_.judge_tail(kHistoryTailWindow, [a](std::string_view tail, bool from_start) {
      return kept_history_length(tail, from_start, a);
    });
  }
  return !history_failed();
}

bool logini::cut_history_tail() {
  if (!history_.is_open()) return true;
  history_.cut_torn_tail();
  return !history_failed();
}

bool logini::history_failed() {
  if (!history_.failed()) return false;
  history_blocks_.clear();
  if (!history_reported_) {
    history_reported_ = true;
    report_failure(history_.error());
  }
  return true;
}

bool logini::write_history(int a) {
  if (history_blocks_.empty()) return true;
  try {
    // A log absent at the start is created at the first block; one put at
    // its name meanwhile is judged as at the start.
    if (!history_.is_open() && (!open_history(a, true) || !cut_history_tail())) return false;
    history_.write_out(history_blocks_.view());
    history_blocks_.clear();
    return !history_failed();
  } catch (const std::exception&) {
    history_blocks_.clear();
    console_write("\nlogini::autosave() : error saving old state : filename (" +
                  history_log_name(a) + ")\n");
    return false;
  }
}

void logini::save_state(int a, bool durable) {
  if (!state_queued_ && !(durable && state_unsynced_)) return;
  state_queued_ = false;
  state_unsynced_ = false;
  try {
    if (std::optional<FileError> error =
            save_small_file(state_file_name(a), format_state_text(queued_state_), durable)) {
      if (!state_reported_) {
        state_reported_ = true;
        report_failure(*error);
      }
    } else {
      state_unsynced_ = !durable;
    }
  } catch (const std::exception&) {
    console_write("\nlogini::autosave() : error saving old state : filename (" +
                  state_file_name(a) + ")\n");
  }
}

void logini::discard_saves() {
  history_blocks_.clear();
  state_queued_ = false;
}
