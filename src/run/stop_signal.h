#pragma once
// Ctrl-C (SIGINT), a scheduler's SIGTERM, a closed terminal's SIGHUP and a
// console reader that went away (SIGPIPE) ask the run to stop at a clean
// checkpoint instead of killing it where it stands: the handler only makes
// the stop request of enumerate/stop_request.h, which the threads obey at
// their next save point, and ends the console's waits (sys/console.h), so
// that no thread waits on the console from then on.
//
// SIGINT, SIGTERM or SIGHUP puts SIGINT and SIGTERM back to their default
// action, so a second one of those ends the process at once, as a kill
// does: the user's "I mean it". SIGHUP and SIGPIPE stay caught: one hang-up
// brings two SIGHUPs (the shell passes its own on, the kernel sends one), and
// every write to a gone reader raises SIGPIPE again; neither may kill the
// stop they started. SIGPIPE is nobody's request: it changes no other
// signal's action, and a SIGINT, SIGTERM or SIGHUP that follows names the
// stop instead. SIGQUIT and every other signal keep their default actions.
#include <cstdint>
#include <string>
#include <vector>

// Catches SIGINT, SIGTERM, SIGHUP and SIGPIPE, except one that is ignored at
// start (by nohup, or for a background job of a shell script): it stays
// ignored. The caught ones are unblocked in the calling thread, which the
// threads it starts later inherit, so that a signal the parent left pending
// and blocked is obeyed now, before any work. Call before starting a thread,
// once the standard descriptors are safe (see sys/standard_streams.h).
void install_stop_signals();

// The line standard error gets after a stop for the signal `signal_number`:
// "painter: interrupted by SIGINT: every thread saved its position; start
// again in this folder to resume", with its newline. When the threads of
// `unsaved_state_files` could not save their position, it names those files
// instead of claiming every thread did; when `lines_not_shown` progress lines
// were given up, it says how many.
std::string interrupted_line(int signal_number, const std::vector<std::string>& unsaved_state_files,
                             std::uint64_t lines_not_shown);
