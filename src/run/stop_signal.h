#pragma once
// Ctrl-C (SIGINT), a scheduler's SIGTERM, a closed terminal's SIGHUP and a
// console reader that went away (SIGPIPE) ask the run to stop at a clean
// checkpoint instead of killing it where it stands: the handler only makes
// the stop request of enumerate/stop_request.h, which the threads obey at
// their next save point, and ends the console's waits (sys/console.h), so
// that no thread waits on the console from then on.
//
// After SIGINT, SIGTERM or SIGHUP, a second SIGINT or SIGTERM ends the
// process at once, as a kill does: the user's "I mean it". Two of the same
// signal within kSameRequestNanoseconds are one request, not that second one: `timeout`
// sends its SIGTERM to the program and then to its group, and a hang-up may
// bring the shell's SIGHUP and the kernel's together. SIGHUP and SIGPIPE
// never end the process: one hang-up brings two SIGHUPs, and every write to
// a gone reader raises SIGPIPE again; neither may kill the stop they
// started. SIGPIPE is nobody's request: a SIGINT, SIGTERM or SIGHUP that
// follows names the stop instead, and only it leaves a second one to end the
// process. SIGQUIT and every other signal keep their default actions.
#include <cstdint>
#include <string>
#include <vector>

// Catches SIGINT, SIGTERM, SIGHUP and SIGPIPE, except one that is ignored at
// start (by nohup, or for a background job of a shell script): it stays
// ignored. The caught ones are unblocked in the calling thread, which the
// threads it starts later inherit, so that a signal the parent left pending
// and blocked is obeyed now, before any work. Call first thing in main, so
// that a signal in the program's first moments asks for a stop too; it opens
// nothing.
void install_stop_signals();

// Puts back the actions the signals had before install_stop_signals, for a
// command that is no run (--check, --help): Ctrl-C ends it as it ends any
// command. A stop asked for meanwhile is sent again, to be taken by that
// action.
void release_stop_signals();

// The time within which a second signal of the same number is taken as the
// first one's twin (see above).
inline constexpr std::int64_t kSameRequestNanoseconds = 2'000'000;

// The line standard error gets after a stop for the signal `signal_number`:
// "painter: interrupted by SIGINT: every thread saved its position; start
// again in this folder to resume", with its newline. When the threads of
// `unsaved_state_files` could not save their position, it names those files
// instead of claiming every thread did; when `lines_not_shown` progress lines
// were given up, it says how many.
std::string interrupted_line(int signal_number, const std::vector<std::string>& unsaved_state_files,
                             std::uint64_t lines_not_shown);
