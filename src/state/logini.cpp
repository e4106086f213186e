// Restoring and saving one thread's positions; every file problem is
// reported by name and never stops the other threads.
#include "state/logini.h"

#include <exception>
#include <limits>

#include "io/console.h"
#include "state/state_file.h"

logini::logini() : file_prefixes{"current", "log_ini"} {
  // History text goes out only in write_history, after the records below it.
  history_.set_autoflush_bytes(std::numeric_limits<size_t>::max());
}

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
    const std::string name = state_file_name(a);
    StateReading reading = read_state_file(name);
    if (reading.kind == StateReading::kBad) {
      report_failure(name, reading.what, reading.reason);
      return false;
    }
    if (reading.kind == StateReading::kPositions) {
      begin_pos = reading.positions.begin_pos;
      current_pos = reading.positions.current_pos;
      end_pos = reading.positions.end_pos;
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
  update_block_format(a);
  block_format_->append_block(history_.buffer(), current_pos);
  queued_state_ = {begin_pos, current_pos, end_pos};
  state_queued_ = true;
}

void logini::autosave_stretch(int a, std::uint64_t step, std::uint64_t count) {
  if (count == 0) return;
  update_block_format(a);
  block_format_->append_stretch(history_.buffer(), current_pos, step, count);
  current_pos =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(current_pos) + (count - 1) * step);
  queued_state_ = {begin_pos, current_pos, end_pos};
  state_queued_ = true;
}

void logini::update_block_format(int a) {
  if (!block_format_ || format_begin_ != begin_pos || format_end_ != end_pos) {
    block_format_.emplace(a, begin_pos, end_pos);
    format_begin_ = begin_pos;
    format_end_ = end_pos;
  }
}

void logini::open_history(int a) {
  history_opened_ = true;
  if (history_.open(history_log_name(a))) {
    history_.cut_torn_tail(kHistoryTailWindow, whole_history_length);
  }
}

void logini::write_history(int a) {
  if (history_.pending() == 0) return;
  try {
    if (!history_opened_) open_history(a);
    if (!history_.write_out() && !history_reported_) {
      history_reported_ = true;
      report_failure(history_.path(), history_.error_what(), history_.error_reason());
    }
  } catch (const std::exception&) {
    history_.discard();
    console_write("\nlogini::autosave() : error saving old state : filename (" +
                  history_log_name(a) + ")\n");
  }
}

void logini::save_state(int a, bool durable) {
  if (!state_queued_ && !(durable && state_unsynced_)) return;
  state_queued_ = false;
  state_unsynced_ = false;
  try {
    const std::string name = state_file_name(a);
    if (auto error = save_state_file(name, format_state_text(queued_state_), durable)) {
      if (!state_reported_) {
        state_reported_ = true;
        report_failure(name, "cannot save", *error);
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
  history_.discard();
  state_queued_ = false;
}
