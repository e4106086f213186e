#pragma once
// Ctrl-C (SIGINT), a scheduler's SIGTERM and a closed terminal's SIGHUP ask
// the run to stop at a clean checkpoint instead of killing it where it
// stands: the handler only makes the stop request of enumerate/stop_request.h,
// which the threads obey at their next save point. The first of these
// signals puts all three back to their default action, so a second one ends
// the process at once, as a kill does. SIGPIPE, SIGQUIT and every other
// signal keep their default actions.
#include <string>

// Catches SIGINT, SIGTERM and SIGHUP, except one that is ignored at start (by
// nohup, or for a background job of a shell script): it stays ignored. The
// caught ones are unblocked in the calling thread, which the threads it
// starts later inherit, so that a signal the parent left pending and
// blocked is obeyed now, before any work. Call before starting a thread.
void install_stop_signals();

// "painter: interrupted by SIGINT: every thread saved its position; start
// again in this folder to resume", with its newline, for the signal
// `signal_number`.
std::string interrupted_line(int signal_number);
