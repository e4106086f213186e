#pragma once
// The files of one thread: its results file, its history log and its state
// file, and what decides when and in what order text reaches them: the
// texts of its save points (progress lines, history blocks, state texts),
// their queues, the checkpoint clock and one report for each file that
// fails. It opens, judges and cuts both files that are appended to by one
// path, and it alone writes all three, in this order, which keeps every file
// sound through a kill or a power failure:
//   1. the checks queue their records in the results file's buffer, and each
//      save point queues its history block, its progress line and its state;
//   2. a flush writes the records, then the history blocks; a block that
//      cannot be written stops the thread as a failed record does, before
//      the state file can pass it, so that the log keeps no hole;
//   3. at a checkpoint (at most once per kCheckpointInterval, and at the
//      thread's end) the history log and the results file are checked to be
//      still the ones at their names, both are synced, and only then does the
//      state file get the newest queued position, in the real file where it
//      was found: it never names a position past a record or a history block
//      that is not on the disk;
//   4. the progress lines go to the console last, once the records and
//      blocks of their save points are written; a thread that would wait
//      for the console makes a checkpoint (3) first, with its state file's
//      rename made durable, when its last one is older than
//      kRecentCheckpoint or the wait lasts (see console.h).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "state/state_file.h"
#include "sys/append_file.h"
#include "sys/console.h"
#include "sys/small_file.h"
#include "text/output_buffer.h"
#include "text/save_point_text.h"

// Queued output that makes a thread write its files out at the next save
// point. 64 KiB was slower, 1 MiB no faster and took twice the memory:
// bench/full-run --memory (figures in bench/notes/flush-bytes.md).
inline constexpr size_t kFlushBytes = size_t{256} << 10;

// The least time between two checkpoints of a thread. Each sync costs the
// disk a commit, so the state file follows the walk at this pace rather than
// at every write; a kill or a power failure re-checks at most about this
// much of the walk.
inline constexpr std::chrono::milliseconds kCheckpointInterval{1000};

// A checkpoint younger than this is not made again before a short wait for
// the console: a terminal whose reader is fast but whose buffer is small
// makes a thread wait many times a second, each time only a moment.
inline constexpr std::chrono::milliseconds kRecentCheckpoint{500};

struct ThreadFileNames {
  std::string results;
  std::string history;
  std::string state;
};

// What a flush is.
enum class Flush {
  kMidway,  // the walk goes on: a checkpoint when one is due
  kLast,    // the thread's last: a checkpoint that closes the results file
};

class ThreadFiles {
 public:
  // The files of thread `a`, none of them found or opened yet. Each start
  // of the thread makes them afresh in place (see logini::inite), which no
  // throw may interrupt.
  explicit ThreadFiles(int a = 0) noexcept : a_(a) {}
  ThreadFiles(const ThreadFiles&) = delete;
  ThreadFiles& operator=(const ThreadFiles&) = delete;

  // Reads the state file at `path`: nullopt positions for an absent or blank
  // file (a fresh start). False, reported, when it cannot be read or is
  // bad: the thread must then leave its files alone and do no work.
  bool read_state(const std::string& path, std::optional<StatePositions>& positions);

  // Opens the thread's files: the results file (created when absent) and
  // the history log (when it is there; else it is created at its first
  // block), and judges the ends of both, the results file's by
  // `results_rule`, before it cuts the torn end of either. Output is written
  // out once `flush_bytes` are queued. False, reported, when a file is
  // refused: the thread must then stop.
  bool open(const ThreadFileNames& names, const AppendFile::TailRule& results_rule,
            size_t flush_bytes);
  // The results file, where the checks queue their records.
  AppendFile& results() { return results_; }
  // The history log, open when it was there at the start.
  AppendFile& history() { return history_; }
  int thread_index() const { return a_; }

  // Queues the progress line, the history block and the state of the
  // thread's save point at `at.current_pos`; the line's figure is the share
  // of at.begin_pos .. at.end_pos passed.
  void queue_save_point(const StatePositions& at);
  // Queues those of `count` save points from `first.current_pos` on, `step`
  // apart, all within 64 bits; returns the positions of the last.
  // REQUIRES: count > 0.
  StatePositions queue_save_stretch(const StatePositions& first, std::uint64_t step,
                                    std::uint64_t count);

  // True once the queued history blocks and lines make a flush due.
  bool flush_due() const { return queued_bytes() >= flush_bytes_; }
  // How many more save points can be queued while no flush is due, each
  // taken as long as the last one plus what a longer position and figure
  // may add; 0 before the first save point.
  std::uint64_t save_points_before_flush() const;

  // Writes out everything queued, in the order above. False when the results
  // file or the history log failed: the thread must stop.
  bool flush(Flush kind);
  // After `file` (results() or history()) failed: reports its failure and
  // drops everything queued, whose records never reached the disk. False,
  // for the caller to pass on: the thread must stop.
  bool stop_after(AppendFile& file);
  // False when the state file does not hold the newest position a
  // checkpoint gave it: that save failed (reported), or an earlier one did
  // and none has succeeded since.
  bool position_saved() const {
    return state_save_ != StateSave::kFailed && state_save_ != StateSave::kReplaced;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Opens `file` at `name` and judges its end by `rule`; false when it
  // failed (reported).
  bool open_and_judge(AppendFile& file, const std::string& name, OpenMode mode,
                      const AppendFile::TailRule& rule);
  bool cut_torn_tail(AppendFile& file);
  // Reports the state file's failure, the first time only.
  void report_state(const FileError& error);
  AppendFile::TailRule history_rule() const;
  // Makes the save point texts those of the thread's present begin and end.
  void update_texts(const StatePositions& at);
  bool write_history();
  // `durability` is the state file's save's.
  bool checkpoint(Flush kind, Durability durability);
  // What a flush of `kind` does before it waits for the console, and again
  // when the wait is `lasting`; false when the thread must stop.
  bool checkpoint_before_wait(Flush kind, bool lasting);
  bool save_state(Durability durability);
  // Ends the output after a failed file: nothing queued is saved. False.
  bool discard_queued();
  // The lines held back for a busy console do not count, or a backlog would
  // make every later flush smaller.
  size_t queued_bytes() const { return history_blocks_.size() + lines_.size() - lines_held_; }

  ThreadFileNames names_;
  const int a_;
  size_t flush_bytes_ = kFlushBytes;
  AppendFile results_;
  AppendFile history_;
  // The state file, found by read_state and held for the saves.
  SmallFile state_;
  bool state_reported_ = false;

  std::optional<ProgressLineText> line_text_;
  std::optional<HistoryBlockText> block_text_;
  StatePositions texts_for_;  // the begin and end of the texts
  OutputBuffer lines_;
  // How many bytes at the front of lines_ a flush has already passed on:
  // their save points are written, but another thread held the console.
  size_t lines_held_ = 0;
  OutputBuffer history_blocks_;
  StatePositions queued_state_;
  bool state_queued_ = false;
  // Where the state file's newest save stands.
  enum class StateSave {
    kDurable,        // its text and its rename are on the disk for good (or none was made)
    kRenamePending,  // its text is synced; the working folder may not hold its rename
    kCached,         // neither its text nor its rename is synced
    kFailed,         // it failed (reported): the file holds an older position
    // The state file's name leads elsewhere by now, or the file was deleted
    // (reported): the thread stops.
    kReplaced,
  };
  StateSave state_save_ = StateSave::kDurable;
  // The history log holds blocks past the last position the state file
  // holds for good.
  bool blocks_past_durable_state_ = false;
  // The console is taking lines_ (see flush).
  bool writing_lines_ = false;
  Clock::time_point last_checkpoint_;
};
