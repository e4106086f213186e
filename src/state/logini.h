#pragma once
// The resume state of one thread: its three positions, restored from its
// state file at start and saved, with a block in its history log, at every
// save point.
//
// Saves are queued by `autosave`. The history blocks reach their log in
// `write_history`; the state file gets the newest queued position only in
// `save_state`, which the caller calls once every result record below that
// position is durable, so that neither a kill nor a power failure leaves a
// state file past a lost record. Either leaves the state file holding the old
// or the new text whole (see save_state_file).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "state/state_file.h"
#include "sys/append_file.h"
#include "text/output_buffer.h"
#include "text/save_point_text.h"

class logini {
 public:
  logini();
  logini(const logini&) = delete;
  logini& operator=(const logini&) = delete;

  // [0] names the state file, [1] the history log.
  std::array<std::string, 2> file_prefixes;
  std::int64_t begin_pos = 0;    // first index of this thread's sequence
  std::int64_t current_pos = 0;  // next index to check
  std::int64_t end_pos = 0;      // exclusive end of the index range; 0 = not yet known

  // Restores the positions of thread `a` from its state file, or sets a, a, 0
  // when the file is absent or blank. A file that cannot be read or does not
  // hold three 64-bit integers is reported and gives false: that thread must
  // then leave its files alone and do no work.
  bool inite(int a);

  // Queues one save of the three positions.
  void autosave(int a);
  // Queues the saves of `count` save points `step` apart from current_pos
  // on, all within 64 bits, as many calls of autosave would; leaves
  // current_pos at the last.
  void autosave_stretch(int a, std::uint64_t step, std::uint64_t count);
  // Opens the history log of thread `a` when it is there (or creates it,
  // with `create`) and judges its end, as a start must before it writes any
  // file of the thread (see AppendFile::judge_tail). False, reported, when
  // the log is refused: the thread must then stop.
  bool open_history(int a, bool create);
  // Cuts the torn end open_history found, if any. False, reported, when
  // that fails.
  bool cut_history_tail();
  // Writes the queued history blocks. False, reported, when they cannot be
  // written: the thread must stop, and no later position may be saved, so
  // that the log keeps no hole.
  bool write_history(int a);
  // Writes the newest queued position to the state file. With `durable` the
  // state file is synced, also when its newest text was written before. A
  // failure is reported once; the thread may go on.
  void save_state(int a, bool durable);
  // Forgets the queued saves (their records never reached the disk).
  void discard_saves();
  size_t queued_save_bytes() const { return history_blocks_.size(); }
  // About what one more save queues: the length of the last history block
  // (0 before the first); a longer position makes it a few bytes longer.
  size_t last_save_bytes() const { return block_text_ ? block_text_->length() : 0; }

  std::string state_file_name(int a) const;
  std::string history_log_name(int a) const;

 private:
  // True, and reported once, when the history log failed.
  bool history_failed();
  // Makes the block text that of the thread's present begin and end.
  void update_block_text(int a);

  AppendFile history_;
  OutputBuffer history_blocks_;  // queued for the log
  std::optional<HistoryBlockText> block_text_;
  std::int64_t block_begin_ = 0;
  std::int64_t block_end_ = 0;
  StatePositions queued_state_;
  bool state_queued_ = false;
  // The newest text is in the state file but not synced.
  bool state_unsynced_ = false;
  bool history_reported_ = false;
  bool state_reported_ = false;
};
