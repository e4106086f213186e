#pragma once
// The body of one worker thread: restores its position, walks its share of
// the combination indices (current, current + b, ... below the end), records
// every valid painting, logs every save point and saves its position at
// checkpoints (see ThreadFiles for the order of writes).
#include <cstddef>
#include <cstdint>

#include "enumerate/valid_search.h"
#include "model/painter.h"

// Iterations of a thread's loop between two progress lines and saves.
inline constexpr std::int64_t kSavePeriod = 3200000;

struct WalkSettings {
  std::int64_t save_period = kSavePeriod;
  // False: check every index one by one (the reference walk). True: jump
  // from one valid painting to the next wherever that gives the same files.
  bool skip_invalid = true;
  size_t flush_bytes = kFlushBytes;
  // The valid paintings shared by the run's threads (see ValidList); where
  // none is given, a walk that needs the list makes its own.
  ValidList* valid_list = nullptr;
};

// How a thread's run ended.
enum class ThreadEnd {
  kRangeDone,  // its range walked to the end (or nothing was left of it)
  kFailed,     // a file failed, reported; its state file allows a resume
  kStopped,    // on a stop request (see stop_request.h), before its range ended
  // On a stop request, but its state file could not take the position it
  // stopped at (reported); the file keeps an earlier one.
  kStoppedUnsaved,
};

// Runs thread `a` of `b` (b > 0, the stride) on its own painter, which must
// have its graph loaded. Files go to the current working directory. When the
// thread ends its range, its results file and state file are durable.
//
// A stop request seen before the thread begins leaves its files untouched.
// One seen at a save point ends the walk there, before the index of that
// save point is checked, as a checkpoint: everything queued is written, the
// results file synced, and the state file saved durably at that index, which
// the history log has just recorded; no closing line is written.
ThreadEnd calculate_thread(cPainter* painter, int a, int b, const WalkSettings& settings = {});
