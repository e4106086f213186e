#pragma once
// The process's two text outputs, shared by all threads.
//
// Every call writes its text with one locked write loop that waits out a
// full non-blocking console, so a text handed over whole is written whole,
// never mixed with another thread's text. A stream that fails for good (a
// full device, a closed pipe) is not written to again; any failure, of a
// file or of the console, is remembered for the exit code.
#include <string_view>

#include "sys/file_error.h"

// Writes `text` to standard output whole. The first failure is reported on
// standard error as "painter: standard output: cannot write: <reason>"; the
// run goes on without console.
void console_write(std::string_view text);
// As console_write, but only if no other thread is writing to the console
// at the moment; false (nothing written) when one is, or, rarely, for no
// reason at all.
bool console_try_write(std::string_view text);

// Writes `text` to standard error whole, for messages of another shape than
// a file's failure (a refused command line). Marks nothing.
void console_write_error(std::string_view text);

// Writes "painter: <file>: <what>: <reason>" (or "painter: <file>: <what>"
// when the reason is empty) as one line to standard error and marks the run
// as failed. A failure of standard error itself cannot be reported anywhere:
// it only marks the run as failed.
void report_failure(const FileError& error);

// The failures of one file, of which only the first is reported: a file that
// failed stays failed, and the run goes on without it or stops its thread.
class ReportOnce {
 public:
  void report(const FileError& error) {
    if (reported_) return;
    reported_ = true;
    report_failure(error);
  }

 private:
  bool reported_ = false;
};

// True once any failure has been reported in this process.
bool failure_reported();

// Forgets earlier failures, of the console too (tests run several
// calculations in one process).
void clear_failures();
