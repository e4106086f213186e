// The handler stores the signal's number and restores the default actions,
// both async-signal-safe (a lock-free atomic store and sigaction); errno is
// left as it found it.
#include "run/stop_signal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "enumerate/stop_request.h"

namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};
// Which of kStopSignals have the handler; set before it is installed.
std::array<volatile std::sig_atomic_t, kStopSignals.size()> caught{};

extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  request_stop(signal_number);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    if (caught[i] != 0) sigaction(kStopSignals[i], &default_action, nullptr);
  }
  errno = saved_errno;
}

}  // namespace

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  // The other two wait while the handler runs; it leaves them at their
  // default action. SA_RESTART: no call of the program fails with EINTR.
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kStopSignals) sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  // Held back until all three are in place, so that a first signal finds
  // every handler it must put back to the default.
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &action.sa_mask, &mask);
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    struct sigaction before {};
    if (sigaction(kStopSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
      continue;
    }
    caught[i] = 1;
    if (sigaction(kStopSignals[i], &action, nullptr) == 0) {
      sigdelset(&mask, kStopSignals[i]);
    } else {
      caught[i] = 0;
    }
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

std::string interrupted_line(int signal_number) {
  const char* name = signal_number == SIGINT    ? "SIGINT"
                     : signal_number == SIGTERM ? "SIGTERM"
                     : signal_number == SIGHUP  ? "SIGHUP"
                                                : "a signal";
  return std::string("painter: interrupted by ") + name +
         ": every thread saved its position; start again in this folder to resume\n";
}
