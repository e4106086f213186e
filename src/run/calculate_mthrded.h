#pragma once
// Runs the whole calculation: one painter and one worker thread per share of
// the combination indices, all started together and all waited for; then
// syncs the working folder, so that every file the run finished is durable.

// Threads, painters and the stride between the indices of one thread.
inline constexpr int kThreadCount = 8;

void calculate_mthrded();
