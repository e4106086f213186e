#pragma once
// The program's exit codes, all in one place; the manual page (EXIT STATUS)
// explains them to users.

enum ExitStatus : int {
  kExitSuccess = 0,         // a complete run without problems, or an answered question
  kExitFailure = 1,         // a file problem was reported
  kExitBadCommandLine = 2,  // a command line the program does not accept
  kExitFolderInUse = 3,     // another run holds the working folder: nothing done
};

// A run stopped by the signal `signal_number` at a checkpoint: 128 plus its
// number, as a shell reports a process that the signal ended.
constexpr int exit_status_for_signal(int signal_number) { return 128 + signal_number; }
