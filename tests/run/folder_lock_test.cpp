// One run per folder: a run started while another works in the same folder
// is refused at once, prints one line on standard error and nothing on
// standard output, exits with 3 and changes no file; the first run goes on
// as if alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/expected_files.h"
#include "support/painter_message.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

// The folder held by this test process, as a run holds it: a second run is
// refused before it touches anything, though a start would cut the torn
// results tail and rename a new state file over the longer one.
TEST(FolderLock, ARunIsRefusedWhileTheFolderIsHeldAndChangesNothing) {
  TempDir dir;
  write_idle_states(dir, {kBusyThread});
  dir.write(state_name(kBusyThread),
            state_text(kBusyBegin, kBusyBegin, kBusyEnd) + "written by hand\n");
  dir.write(results_name(kBusyThread),
            results_header(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd) + "\n17) NOT A");
  const std::map<std::string, std::string> before = folder_files(dir);

  const int holder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const ProgramRun refused = run_painter(dir.path());
  EXPECT_EQ(refused.exit_code, 3);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, folder_in_use_message(dir));
  expect_folder(dir, before);

  // Released, the folder is free again: the same start runs.
  ::close(holder);
  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
}

// Two real runs: the first blocks on its console (a pipe nobody reads yet)
// while it holds the folder; the second is refused; then the first is let
// finish and its files and console are those of a lone run.
TEST(FolderLock, ASecondRunIsRefusedAndTheFirstGoesOnUndisturbed) {
  TempDir dir;
  write_idle_states(dir, {kBusyThread});
  const std::string state = state_text(kBusyBegin, kBusyBegin, kBusyEnd);
  dir.write(state_name(kBusyThread), state);

  int out_pipe = -1;
  const pid_t first = start_painter_into_pipe(dir.path(), &out_pipe);
  // The first run takes the folder before its banner: once the banner is in
  // the pipe, the folder is held, and the run cannot end before the pipe is
  // read, since its console text is far larger than the pipe.
  pollfd readable{out_pipe, POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 60 * 1000), 1) << "the first run printed nothing";

  const ProgramRun second = run_painter(dir.path());
  EXPECT_EQ(second.exit_code, 3);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, folder_in_use_message(dir));

  std::string out;
  char chunk[65536];
  for (ssize_t n; (n = ::read(out_pipe, chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << std::strerror(errno);
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(out_pipe);
  EXPECT_EQ(wait_painter(first), 0);

  const std::vector<std::int64_t> valid = valid_in_share(kBusyBegin, kBusyEnd);
  std::map<std::string, std::string> expected = idle_files({kBusyThread});
  expected[results_name(kBusyThread)] =
      solo_results(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd, valid);
  expected[history_name(kBusyThread)] = solo_history(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd);
  expected[state_name(kBusyThread)] =
      state_text(kBusyBegin, last_save_point(kBusyBegin, kBusyEnd), kBusyEnd);
  expect_folder(dir, expected);
  expect_console(out, idle_consoles_but(kBusyThread, solo_console(kBusyThread, kBusyBegin,
                                                                  kBusyBegin, kBusyEnd)));
}

}  // namespace
