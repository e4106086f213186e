#pragma once
// Runs the whole calculation: one painter and one worker thread per share of
// the combination indices, all started together and all waited for; then
// syncs the working folder, so that every file the run finished or saved is
// durable.

// Threads, painters and the stride between the indices of one thread.
inline constexpr int kThreadCount = 8;

// Returns 0 after every thread ended its range (or failed, reported).
// Returns the number of the signal that asked for a stop (see
// enumerate/stop_request.h) when a thread stopped before the end of its range:
// then there is no closing line. A stop asked for before the run began
// prints and writes nothing.
int calculate_mthrded();
