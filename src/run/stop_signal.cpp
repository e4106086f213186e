// The handler stores the signal's number, ends the console's waits and puts
// SIGINT and SIGTERM back to their default actions, all async-signal-safe (a
// lock-free atomic store, write() and sigaction); errno is left as it found
// it.
#include "run/stop_signal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "enumerate/stop_request.h"
#include "sys/console.h"

namespace {

struct StopSignal {
  int number;
  // Whether a stop puts it back to its default action (see stop_signal.h).
  bool reset_on_stop;
};

constexpr std::array<StopSignal, 4> kStopSignals{
    {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, false}, {SIGPIPE, false}}};
// Which of kStopSignals have the handler; set before it is installed.
std::array<volatile std::sig_atomic_t, kStopSignals.size()> caught{};

extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  // A console reader that went away is nobody's request: Ctrl-C on
  // `painter | tee file` kills tee too, and the SIGPIPE of a write to it may
  // be taken first. The SIGINT then still names the stop, and only it leaves
  // a second Ctrl-C to end the program.
  const bool asked = signal_number != SIGPIPE;
  request_stop(signal_number, asked ? SIGPIPE : 0);
  end_console_waits();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    if (asked && caught[i] != 0 && kStopSignals[i].reset_on_stop) {
      sigaction(kStopSignals[i].number, &default_action, nullptr);
    }
  }
  errno = saved_errno;
}

}  // namespace

void install_stop_signals() {
  prepare_console_waits();
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  // The others wait while the handler runs; it leaves SIGINT and SIGTERM at
  // their default action. SA_RESTART: no call of the program fails with
  // EINTR.
  sigemptyset(&action.sa_mask);
  for (const StopSignal& stop_signal : kStopSignals) sigaddset(&action.sa_mask, stop_signal.number);
  action.sa_flags = SA_RESTART;
  // Held back until all are in place, so that a first signal finds every
  // handler it must put back to the default.
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &action.sa_mask, &mask);
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    const int number = kStopSignals[i].number;
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    caught[i] = 1;
    if (sigaction(number, &action, nullptr) == 0) {
      sigdelset(&mask, number);
    } else {
      caught[i] = 0;
    }
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

std::string interrupted_line(int signal_number, const std::vector<std::string>& unsaved_state_files,
                             std::uint64_t lines_not_shown) {
  const char* cause = signal_number == SIGINT    ? "SIGINT"
                      : signal_number == SIGTERM ? "SIGTERM"
                      : signal_number == SIGHUP  ? "SIGHUP"
                      : signal_number == SIGPIPE ? "SIGPIPE (the console's reader is gone)"
                                                 : "a signal";
  std::string line = std::string("painter: interrupted by ") + cause + ": ";
  if (unsaved_state_files.empty()) {
    line += "every thread saved its position";
  } else {
    line += unsaved_state_files.size() == 1 ? "the thread of " : "the threads of ";
    for (size_t i = 0; i < unsaved_state_files.size(); ++i) {
      if (i > 0) line += i + 1 == unsaved_state_files.size() ? " and " : ", ";
      line += unsaved_state_files[i];
    }
    line += unsaved_state_files.size() == 1 ? " could not save its position"
                                            : " could not save their positions";
  }
  if (lines_not_shown > 0) {
    line += "; " + std::to_string(lines_not_shown) +
            (lines_not_shown == 1 ? " progress line was" : " progress lines were") + " not shown";
  }
  return line + "; start again in this folder to resume\n";
}
