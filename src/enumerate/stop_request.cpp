// The stop request is one atomic word, set at most once per run.
#include "enumerate/stop_request.h"

StopFlag stop_flag;

void request_stop(int signal_number, int replaced) {
  int before = 0;
  if (stop_flag.signal_number.compare_exchange_strong(before, signal_number,
                                                      std::memory_order_relaxed) ||
      replaced == 0 || before != replaced) {
    return;
  }
  stop_flag.signal_number.compare_exchange_strong(before, signal_number, std::memory_order_relaxed);
}

void clear_stop_request() { stop_flag.signal_number.store(0, std::memory_order_relaxed); }
