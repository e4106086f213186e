/*
 * Writes a state file for each thread from its range. With base 100 and width 40, thread 3's file
 * gets 103, 103 and 143.
 */
#include "support/thread_ranges.h"

#include "support/expected_files.h"

void write_starting_states(const TempDir& dir, const ThreadRanges& ranges) {
  for (int thread = 0; thread < e2e::kThreads; ++thread) {
    dir.write(
        e2e::state_name(thread),
        e2e::state_text(ranges.begin_of(thread), ranges.begin_of(thread), ranges.end_of(thread)));
  }
}
