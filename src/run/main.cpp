// Runs the calculation once, unless the command line asks for something else
// (see command_line.h), such as the audit of a folder (--check). The exit
// codes are those of exit_status.h (the manual page explains them); a
// reported file problem outweighs a stop by a signal.
#include "run/calculate_mthrded.h"
#include "run/command_line.h"
#include "run/exit_status.h"
#include "run/folder_audit.h"
#include "run/run_summary.h"
#include "run/stop_signal.h"
#include "sys/console.h"
#include "sys/folder_lock.h"
#include "sys/standard_streams.h"

int main(int argc, char* argv[]) {
  // First of all, so that a Ctrl-C in the program's first moments asks for
  // a clean stop too.
  install_stop_signals();
  // Before anything is opened, so that no file can become standard output.
  if (!ensure_standard_streams_open()) return kExitFailure;
  // Only a run stops at a checkpoint; any other command ends as commands do.
  if (argc > 1) release_stop_signals();
  std::optional<std::string> check_folder;
  if (const std::optional<int> answered = answer_command_line(argc, argv, check_folder)) {
    return *answered;
  }
  if (check_folder) return ::check_folder(*check_folder, kThreadCount);
  prepare_console_waits();
  if (const std::optional<FileError> refused = hold_working_folder()) {
    report_failure(*refused);
    return refused->code == FileErrorCode::kFolderInUse ? kExitFolderInUse : kExitFailure;
  }
  const CalculationEnd end = calculate_mthrded();
  if (end.refused) return kExitFailure;
  if (end.stop_signal != 0) {
    // No claim of success: the files are resumable, the calculation is not
    // done. Nothing waits on the console any more (see stop_signal.h): a
    // line standard error does not take at once is given up, and the exit
    // code alone tells.
    console_write_error_line(
        interrupted_line(end.stop_signal, end.unsaved_state_files, progress_lines_not_shown()));
    return failure_reported() ? kExitFailure : exit_status_for_signal(end.stop_signal);
  }
  console_write("calculation done!\n Have a nice day!\n");
  if (end.failed_threads > 0)
    console_write_error(failed_threads_line(end.failed_threads, kThreadCount));
  return failure_reported() ? kExitFailure : kExitSuccess;
}
