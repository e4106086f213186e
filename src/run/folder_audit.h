#pragma once
// `painter --check`: a read-only audit of a calculation's folder. It reads
// every thread's state file, results file and history log, writes, creates
// and changes nothing, and calculates nothing. It prints one line per
// thread (its range, how far it is, the valid paintings due by then, how
// many are recorded, the repeats a resume leaves), the notes, the problems
// (each "<file>:<line>: <what>", at most 20 per file, then a count) and a
// last line with the verdict: "complete: ...", "in progress: ..." or
// "PROBLEMS: ...".
#include <string>

// Audits the folder `folder` for `thread_count` threads under a shared lock
// on it, so that no run starts while it reads. Returns the exit code of
// exit_status.h: a problem or an unreadable folder is a failure, and a folder
// a run holds is not read at all.
int check_folder(const std::string& folder, int thread_count);
