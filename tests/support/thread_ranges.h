#pragma once
// Ranges for all eight threads at once: thread a walks [base + a,
// base + a + width) with stride 8, so that together the threads cover
// [base, base + width) and each walks every eighth index of it.
#include <cstdint>

#include "support/temp_dir.h"

struct ThreadRanges {
  std::int64_t base = 0;
  std::int64_t width = 0;

  constexpr std::int64_t begin_of(int thread) const { return base + thread; }
  constexpr std::int64_t end_of(int thread) const { return base + thread + width; }
};

// Gives every thread the state file of a walk of its range from its begin.
void write_starting_states(const TempDir& dir, const ThreadRanges& ranges);
