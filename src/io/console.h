#pragma once
// The process's two text outputs, shared by all threads.
//
// Every call writes its text with one locked write loop, so a line handed over
// whole is never mixed with another thread's text. A reported failure is
// remembered for the exit code.
#include <string_view>

// Writes `text` to standard output whole. Failures of the console itself are
// not reported: there is nowhere left to report them.
void console_write(std::string_view text);

// Writes "painter: <file>: <what>: <reason>" (or "painter: <file>: <what>"
// when `reason` is empty) as one line to standard error and marks the run as
// failed.
void report_failure(std::string_view file, std::string_view what, std::string_view reason);

// True once any failure has been reported in this process.
bool failure_reported();

// Forgets earlier failures (tests run several calculations in one process).
void clear_failures();
