#pragma once
// The body of one worker thread: restores its position, walks its share of
// the combination indices (current, current + b, ... below the end), records
// every valid painting, logs every save point and saves its position at
// checkpoints (see ThreadOutput for the order of writes).
#include <cstddef>
#include <cstdint>

#include "enumerate/thread_output.h"
#include "model/painter.h"

// Iterations of a thread's loop between two progress lines and saves.
inline constexpr std::int64_t kSavePeriod = 3200000;

struct WalkSettings {
  std::int64_t save_period = kSavePeriod;
  // False: check every index one by one (the reference walk). True: jump
  // from one valid painting to the next wherever that gives the same files.
  bool skip_invalid = true;
  size_t flush_bytes = kFlushBytes;
};

// Runs thread `a` of `b` (b > 0, the stride) on its own painter, which must
// have its graph loaded. Files go to the current working directory. When the
// thread ends its range, its results file and state file are durable.
void calculate_thread(cPainter* painter, int a, int b);
void calculate_thread(cPainter* painter, int a, int b, const WalkSettings& settings);
