#pragma once
// The line that sums up a run in which threads stopped on file problems:
// each problem has its own line on standard error already, but a user who
// reads only the end must not take the run for a success.
#include <string>

// "painter: 3 of the 8 threads stopped on a file problem reported above;
// their state files allow a resume: fix it and start again in this folder",
// with its newline, for `failed` of `threads` threads.
// REQUIRES: 0 < failed <= threads.
std::string failed_threads_line(int failed, int threads);
