// The handler stores the signal's number, ends the console's waits and puts
// SIGINT and SIGTERM back to their default actions, but for the first
// request's own signal, whose twin it lets pass and whose later second it
// sends again to itself; all async-signal-safe (lock-free atomics,
// clock_gettime, write(), sigaction and raise). errno is left as it found it.
#include "run/stop_signal.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>

#include "enumerate/stop_request.h"
#include "sys/console.h"

namespace {

struct StopSignal {
  int number;
  // Whether a second request ends the process (see stop_signal.h).
  bool ends_at_second;
};

constexpr std::array<StopSignal, 4> kStopSignals{
    {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, false}, {SIGPIPE, false}}};
// Which of kStopSignals have the handler; set before it is installed.
std::array<volatile std::sig_atomic_t, kStopSignals.size()> caught{};
// The actions the signals had before, put back by release_stop_signals.
std::array<struct sigaction, kStopSignals.size()> actions_before{};

// The first request: its signal's number in the low byte, the time it came
// (CLOCK_MONOTONIC, nanoseconds) above it; 0 while none came. One word, so
// that handlers running at once in two threads agree on which came first.
std::atomic<std::uint64_t> first_request{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
constexpr int kSignalBits = 8;

std::uint64_t now_nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// Puts the signals that a second request ends the process with back to
// their default action, all but `kept` (0: none).
void default_actions_but(int kept) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    if (caught[i] != 0 && kStopSignals[i].ends_at_second && kStopSignals[i].number != kept) {
      sigaction(kStopSignals[i].number, &default_action, nullptr);
    }
  }
}

extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  // A console reader that went away is nobody's request: Ctrl-C on
  // `painter | tee file` kills tee too, and the SIGPIPE of a write to it may
  // be taken first. The SIGINT then still names the stop, and only it leaves
  // a second Ctrl-C to end the program.
  if (signal_number == SIGPIPE) {
    request_stop(SIGPIPE);
  } else {
    const std::uint64_t now = now_nanoseconds();
    std::uint64_t first = 0;
    if (first_request.compare_exchange_strong(
            first, (now << kSignalBits) | static_cast<std::uint64_t>(signal_number))) {
      request_stop(signal_number, SIGPIPE);
      // Another one ends the process at once; only this one's twin may come
      // to the handler still.
      default_actions_but(signal_number);
    } else {
      const bool twin = static_cast<int>(first & ((1U << kSignalBits) - 1)) == signal_number &&
                        now - (first >> kSignalBits) < kSameRequestNanoseconds;
      if (!twin && signal_number != SIGHUP) {
        // The signal is blocked while its handler runs: it ends the process
        // as soon as the handler returns.
        default_actions_but(0);
        raise(signal_number);
      }
    }
  }
  end_console_waits();
  errno = saved_errno;
}

}  // namespace

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  // The others wait while the handler runs. SA_RESTART: no call of the
  // program fails with EINTR.
  sigemptyset(&action.sa_mask);
  for (const StopSignal& stop_signal : kStopSignals) sigaddset(&action.sa_mask, stop_signal.number);
  action.sa_flags = SA_RESTART;
  // Held back until all are in place, so that a first signal finds every
  // handler a second one must put back to the default.
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &action.sa_mask, &mask);
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    const int number = kStopSignals[i].number;
    struct sigaction& before = actions_before[i];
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

void release_stop_signals() {
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    if (caught[i] == 0) continue;
    sigaction(kStopSignals[i].number, &actions_before[i], nullptr);
    caught[i] = 0;
  }
  if (const int signal_number = stop_requested(); signal_number != 0) raise(signal_number);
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
