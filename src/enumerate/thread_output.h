#pragma once
// The output side of one thread's walk: its results file and, through its
// painter's resume state, its history log and state file, and its progress
// lines on the console. The walk queues; this class decides when and in what
// order the queued text reaches the files.
//
// The order of writes and syncs, which keeps every file sound through a kill
// or a power failure:
//   1. the checks queue their records in the results file's buffer, and each
//      save point queues its history block and its progress line;
//   2. a flush writes the records, then the history blocks; a block that
//      cannot be written stops the thread as a failed record does, before
//      the state file can pass it, so that the log keeps no hole;
//   3. at a checkpoint (at most once per kCheckpointInterval, and at the
//      thread's end) the results file is checked to be still the one at its
//      name and synced, and only then does the state file get the newest
//      queued position: it never names a position past a record that is not
//      on the disk;
//   4. the progress lines go to the console last, once the records and
//      blocks of their save points are written.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "model/painter.h"
#include "text/output_buffer.h"
#include "text/save_point_text.h"

// Queued output that makes a thread write its files out at the next save
// point. A complete run in memory against builds with another size
// (`bench/full-run --memory 3` with PAINTER_BASELINE, medians, busy 2-core
// machine): 64 KiB was slower in every round (17.96 s against 12.96 s wall,
// 1.35 s against 1.07 s user); 1 MiB gained nothing beyond noise (12.73 s
// against 11.06 s wall, 2.10 s against 2.31 s system) and raised the peak
// memory from 14 to 32 MiB.
inline constexpr size_t kFlushBytes = size_t{256} << 10;

// The least time between two checkpoints of a thread. Each sync costs the
// disk a commit, so the state file follows the walk at this pace rather than
// at every write; a kill or a power failure re-checks at most about this
// much of the walk.
inline constexpr std::chrono::milliseconds kCheckpointInterval{1000};

class ThreadOutput {
 public:
  // Output of thread `a`, whose range ends at `end`, flushed once
  // `flush_bytes` are queued.
  ThreadOutput(cPainter& painter, int a, std::int64_t end, size_t flush_bytes);

  // Queues the progress line, the history block and the state of the save
  // point at `index`.
  void queue_save_point(std::int64_t index);
  // Queues those of `count` save points from `first` on, `step` apart, all
  // within 64 bits.
  void queue_save_stretch(std::int64_t first, std::uint64_t step, std::uint64_t count);

  // True once the queued history blocks and lines make a flush due.
  bool flush_due() const { return queued_bytes() >= flush_bytes_; }
  // How many more save points can be queued while no flush is due, each
  // taken as long as the last one plus what a longer position and figure
  // may add; 0 before the first save point.
  std::uint64_t save_points_before_flush() const;

  // Writes out everything queued, in the order above; `last` makes it a
  // checkpoint that closes the results file. False when the results file
  // or the history log failed: the thread must stop.
  bool flush(bool last);
  // False once the results file failed; the first time, reports it and
  // drops the queued saves, whose records never reached the disk.
  bool results_ok();

 private:
  // Ends the output after a failed file: nothing queued is saved. False.
  bool discard_queued();
  bool checkpoint(bool last);
  // The lines held back for a busy console do not count, or a backlog would
  // make every later flush smaller.
  size_t queued_bytes() const { return painter_.queued_save_bytes() + lines_.size() - lines_held_; }

  cPainter& painter_;
  const int a_;
  const std::int64_t end_;
  const size_t flush_bytes_;
  ProgressLineText line_text_;
  OutputBuffer lines_;
  // How many bytes at the front of lines_ a flush has already passed on:
  // their save points are written, but another thread held the console.
  size_t lines_held_ = 0;
  std::chrono::steady_clock::time_point last_checkpoint_;
  bool failure_reported_ = false;
};
