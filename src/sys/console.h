#pragma once
// The process's two text outputs, shared by all threads.
//
// Every call writes its text with one locked write loop that waits out a
// full console (a non-blocking one too), so a text handed over whole is
// written whole, never mixed with another thread's text. A stream that fails
// for good (a full device, a closed pipe) is not written to again; any
// failure, of a file or of the console, is remembered for the exit code.
//
// Once a stop ends the waits (end_console_waits), nothing waits on the
// console any more: a text goes out as far as its stream takes it at once,
// the rest is given up, and that stream takes nothing more. A paused
// terminal, a full pipe nobody reads or a closed terminal then costs the
// stop no time (see console_target.h for how the descriptors shared with
// the shell are written without blocking).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "sys/file_error.h"

// Writes `text` to standard output whole. The first failure is reported on
// standard error as "painter: standard output: cannot write: <reason>"; the
// run goes on without console. A terminal that hung up (EIO) is not a
// failure: its output ends without a report (its SIGHUP asks for a stop).
void console_write(std::string_view text);
// As console_write, for progress lines: those not shown after the waits
// ended are counted (see progress_lines_not_shown).
void console_write_progress(std::string_view text);
// A wait for the console that lasts this long calls a writer's before_wait
// a second time (see console_write_progress).
inline constexpr std::chrono::milliseconds kLastingConsoleWait{250};

// As console_write_progress, but `before_wait` is called before the writer
// would wait: for another thread's write, or for room in a console that
// takes nothing more at the moment; and once more when that wait lasts
// kLastingConsoleWait. It is not called where the text goes out without a
// wait. What it writes to the console or reports while this writer holds the
// console goes out after `text`.
void console_write_progress(std::string_view text, const std::function<void()>& before_wait);
// As console_write_progress, but only if no other thread is writing to the
// console at the moment; false (nothing written) when one is, or, rarely,
// for no reason at all. `before_wait`, when given, is called as above before
// a wait for room.
bool console_try_write_progress(std::string_view text,
                                const std::function<void()>& before_wait = {});

// Writes `text` to standard error whole, for messages of another shape than
// a file's failure (a refused command line). Marks nothing.
void console_write_error(std::string_view text);
// As console_write_error, for a line that must start a line of its own: where
// standard output went to the same terminal and its last text was cut short
// in a line (given up at a stop), a newline goes first.
void console_write_error_line(std::string_view line);

// Writes "painter: <file>: <what>: <reason>" (or "painter: <file>: <what>"
// when the reason is empty) as one line to standard error and marks the run
// as failed. A failure of standard error itself cannot be reported anywhere:
// it only marks the run as failed.
void report_failure(const FileError& error);

// True once any failure has been reported in this process.
bool failure_reported();

// Forgets earlier failures, of the console too (tests run several
// calculations in one process).
void clear_failures();

// Closes the descriptors the console opened for its streams (see
// console_target.h), so that what a test puts at descriptor 1 or 2 next is
// written to, and a pipe it took away sees its end. Tests only.
// REQUIRES: no thread is writing to the console.
void TEST_forget_console_targets();

// Makes the descriptor through which end_console_waits wakes a writer that
// waits for room. Call once, after the standard descriptors are safe (see
// standard_streams.h), before any thread starts. Where it cannot be made
// (no descriptor left), a writer waiting for room is not woken.
void prepare_console_waits();
// From now on no console write waits (see above); a writer waiting for room
// gives up at once. Async-signal-safe: an atomic store and a write().
void end_console_waits();
// How many progress lines were given up, or dropped by a failed stream,
// after the waits ended.
std::uint64_t progress_lines_not_shown();
