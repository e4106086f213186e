#pragma once
// A request to end the run early at a clean checkpoint. A signal handler
// makes it (see run/stop_signal.h); every thread reads it at each of its save
// points and, once it is there, saves its position and ends without
// finishing its range (see calculate_thread.h).
#include <atomic>

// The number of the signal that asked for the stop; 0 while none did. A
// signal handler may store to it only because it is lock-free. On a cache
// line of its own: every thread reads it at every save point, and beside a
// word the threads write, such as the check counter, each of those reads
// after a write would miss the cache.
struct alignas(64) StopFlag {
  std::atomic<int> signal_number{0};
};
extern StopFlag stop_flag;
static_assert(std::atomic<int>::is_always_lock_free);

// Asks every thread to stop, for the signal `signal_number` (> 0); a request
// made before is kept, unless it was made for `replaced` (> 0; 0: none),
// a signal that the cause of this one may have raised first. Async-signal-
// safe.
void request_stop(int signal_number, int replaced = 0);

// The number of the signal that asked for the stop, 0 when none did. One
// relaxed load, cheap enough for every save point: the request carries no
// data that its reader would need to see.
inline int stop_requested() { return stop_flag.signal_number.load(std::memory_order_relaxed); }

// Forgets the request (tests run several calculations in one process).
void clear_stop_request();
