#pragma once
// The body of one worker thread: restores its position, walks its share of
// the combination indices (current, current + b, ... below the end), records
// every valid painting, logs every save point and saves its position at
// checkpoints.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "model/painter.h"

// Iterations of a thread's loop between two progress lines and saves.
inline constexpr std::int64_t kSavePeriod = 3200000;
// Queued output that makes a thread write its files out at the next save point.
// Small enough that the eight threads' queues stay in the processor's caches
// while the system copies them out.
inline constexpr size_t kFlushBytes = size_t{256} << 10;
// The least time between two checkpoints of a thread, at which it syncs its
// results file and only then lets its state file advance. Each sync costs
// the disk a commit, so the state file follows the walk at this pace rather
// than at every write; a kill or a power failure re-checks at most about
// this much of the walk.
inline constexpr std::chrono::milliseconds kCheckpointInterval{1000};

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
