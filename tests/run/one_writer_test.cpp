// One writer per file, and nothing opened before its type is known. Each row
// starts from a fresh folder, in which every thread idles but those the row
// is about; it puts two of the program's names on one file, or holds a file
// as another writer would, and runs the real program: the threads of that
// file are refused, each name with one line on standard error, and touch
// nothing; the other threads run. The console sent into one of the run's
// files refuses the whole run before anything is written. A FIFO or a
// terminal at a name is never opened: its partner is neither released nor
// blocked, and the terminal never becomes the controlling one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected_files.h"
#include "support/painter_message.h"
#include "support/read_back.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

const std::string kSameFile = "the same file as another of this run's files; not touched";
const std::string kSameAsConsole =
    "the same file as standard output or standard error; not touched";
const std::string kInUse = "in use by another writer; not touched";

// A dense stretch of thread 0's share: 84 records in a moment.
constexpr std::int64_t kDenseBegin = 4060219978160;
constexpr std::int64_t kDenseEnd = 4063219978160;

// Text that a start which judged the file would cut: a torn end of the
// program's own, a record cut short, or a history block cut short.
std::string torn_results(int thread) {
  const std::vector<std::int64_t> valid = valid_in_share(kDenseBegin, kDenseEnd);
  return results_header(thread, kDenseBegin, kDenseBegin, kDenseEnd) + record_line(5, valid.at(0)) +
         record_line(13, valid.at(1)).substr(0, 40);
}
std::string torn_history(int thread) {
  return history_block(thread, kDenseBegin, kDenseBegin, kDenseEnd) +
         history_block(thread, kDenseBegin, kDenseBegin + kSaveDistance, kDenseEnd).substr(0, 70);
}

// What sits at the names of the row's threads, and who else holds a file.
enum class Setup {
  kHardLinkedResults,     // results2.txt is a hard link to results1.txt
  kSymlinkedResults,      // results2.txt is a symbolic link to results1.txt
  kLinkedStateFiles,      // current1.ini is a symbolic link to current0.ini
  kStdoutIntoResults,     // painter >> results1.txt
  kStdoutIntoState,       // painter >> current0.ini
  kBothIntoResults,       // painter >> results1.txt 2>&1
  kStderrIntoHistory,     // painter 2>> log_ini0.txt
  kResultsHeldElsewhere,  // results1.txt links into another folder, whose run holds it
  kStateHeldElsewhere,    // current0.ini is held by another writer
};

struct SharedCase {
  const char* name;
  Setup setup;
  std::set<int> refused;  // the threads that touch nothing; all for the console's rows
  std::string err;        // standard error, unless it goes into a file
};

// The console goes into one of the run's files.
bool console_into_file(Setup setup) {
  return setup == Setup::kStdoutIntoResults || setup == Setup::kStdoutIntoState ||
         setup == Setup::kBothIntoResults || setup == Setup::kStderrIntoHistory;
}

void PrintTo(const SharedCase& row, std::ostream* out) { *out << row.name; }

class SharedFiles : public testing::TestWithParam<SharedCase> {};

// Opens `file` and takes its lock, as another run's writer of it would.
int hold(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
  return fd;
}

TEST_P(SharedFiles, AreRefusedAndTouchNothing) {
  const SharedCase& row = GetParam();
  TempDir dir;
  TempDir outside;
  write_idle_states(dir, {});
  dir.write(results_name(0), torn_results(0));
  RunEnvironment environment;
  std::string console_file;  // the file the console goes into, if any
  int held = -1;
  switch (row.setup) {
    case Setup::kHardLinkedResults:
      std::filesystem::create_hard_link(dir / results_name(0), dir / results_name(1));
      break;
    case Setup::kSymlinkedResults:
      std::filesystem::create_symlink(results_name(0), dir / results_name(1));
      break;
    case Setup::kLinkedStateFiles:
      std::filesystem::remove(dir / state_name(1));
      std::filesystem::create_symlink(state_name(0), dir / state_name(1));
      break;
    case Setup::kStdoutIntoResults:
    case Setup::kBothIntoResults:
      console_file = results_name(0);
      environment.stdout_fd = ::open((dir / console_file).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (row.setup == Setup::kBothIntoResults)
        environment.stderr_fd = ::fcntl(environment.stdout_fd, F_DUPFD_CLOEXEC, 0);
      break;
    case Setup::kStdoutIntoState:
      console_file = state_name(0);
      environment.stdout_fd = ::open((dir / console_file).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      break;
    case Setup::kStderrIntoHistory:
      console_file = history_name(0);
      dir.write(console_file, torn_history(0));
      environment.stderr_fd = ::open((dir / console_file).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      break;
    case Setup::kResultsHeldElsewhere:
      std::filesystem::rename(dir / results_name(0), outside / results_name(0));
      std::filesystem::create_symlink(outside / results_name(0), dir / results_name(0));
      held = hold(outside / results_name(0));
      break;
    case Setup::kStateHeldElsewhere:
      held = hold(dir / state_name(0));
      break;
  }
  const std::map<std::string, std::string> before = folder_files(dir);
  const std::map<std::string, std::string> before_outside = folder_files(outside);

  const ProgramRun run = run_painter_in(dir.path(), environment);
  if (held >= 0) ::close(held);
  EXPECT_EQ(run.exit_code, 1);
  if (console_into_file(row.setup)) {
    // Refused before anything is written: not a byte of the folder changed,
    // and the console holds nothing but the refusal, where it can be told.
    if (environment.stderr_fd < 0) {
      EXPECT_EQ(run.err, row.err);
    }
    if (environment.stdout_fd < 0) {
      EXPECT_EQ(run.out, "");
    }
    expect_folder(dir, before);
    expect_folder(outside, before_outside);
    return;
  }
  std::string out = run.out;
  std::map<std::string, std::string> expected = before;
  for (const auto& [name, text] : idle_files(row.refused)) expected[name] = text;
  EXPECT_EQ(run.err, row.err + threads_stopped_line(static_cast<int>(row.refused.size())));
  expect_folder(dir, expected);
  expect_folder(outside, before_outside);
  std::vector<std::vector<std::string>> consoles;
  for (int thread = 0; thread < kThreads; ++thread) {
    consoles.push_back(row.refused.contains(thread) ? std::vector<std::string>{}
                                                    : idle_console(thread));
  }
  expect_console(out, consoles);
}

INSTANTIATE_TEST_SUITE_P(
    OneWriter, SharedFiles,
    testing::Values(
        SharedCase{"HardLinkedResults",
                   Setup::kHardLinkedResults,
                   {0, 1},
                   painter_message(results_name(0), kSameFile) +
                       painter_message(results_name(1), kSameFile)},
        SharedCase{"SymlinkedResults",
                   Setup::kSymlinkedResults,
                   {0, 1},
                   painter_message(results_name(0), kSameFile) +
                       painter_message(results_name(1), kSameFile)},
        SharedCase{"LinkedStateFiles",
                   Setup::kLinkedStateFiles,
                   {0, 1},
                   painter_message(state_name(0),
                                   "bad state file: the same file as another of this run's "
                                   "files") +
                       painter_message(state_name(1),
                                       "bad state file: the same file as another of this "
                                       "run's files")},
        SharedCase{"StdoutIntoResults",
                   Setup::kStdoutIntoResults,
                   {},
                   painter_message(results_name(0), kSameAsConsole)},
        SharedCase{"StdoutIntoState",
                   Setup::kStdoutIntoState,
                   {},
                   painter_message(state_name(0),
                                   "bad state file: the same file as standard output or "
                                   "standard error")},
        // Standard error in a run file: nothing written, not even the refusal.
        SharedCase{"StdoutAndStderrIntoResults", Setup::kBothIntoResults, {}, ""},
        SharedCase{"StderrIntoHistory", Setup::kStderrIntoHistory, {}, ""},
        SharedCase{"ResultsHeldElsewhere",
                   Setup::kResultsHeldElsewhere,
                   {0},
                   painter_message(results_name(0), kInUse)},
        SharedCase{"StateHeldElsewhere",
                   Setup::kStateHeldElsewhere,
                   {0},
                   painter_message(state_name(0), "bad state file: in use by another writer")}),
    [](const testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.name); });

// Two runs in two folders whose thread 0 shares one results file (a link
// from one folder into the other), started together: whichever opens it
// second is refused before it reads or cuts anything, or, when the first
// has ended by then, appends after it. Either way every record of every
// thread that ran is in the file, once per run. bench/one-writer-stress
// races this hundreds of times.
TEST(OneWriter, TwoFoldersSharingAResultsFileLoseNothing) {
  const std::vector<std::int64_t> valid = valid_in_share(kDenseBegin, kDenseEnd);
  for (int round = 0; round < 3; ++round) {
    TempDir first;
    TempDir second;
    for (const TempDir* dir : {&first, &second}) {
      write_idle_states(*dir, {0});
      dir->write(state_name(0), state_text(kDenseBegin, kDenseBegin, kDenseEnd));
    }
    // The shared file is there from an earlier run (a link to nothing would
    // be refused).
    first.write(results_name(0), "");
    std::filesystem::create_symlink(first / results_name(0), second / results_name(0));
    const std::string errors[] = {first.path().string() + ".stderr",
                                  second.path().string() + ".stderr"};
    const pid_t runs[] = {start_painter(first.path(), "/dev/null", errors[0]),
                          start_painter(second.path(), "/dev/null", errors[1])};
    int threads_that_ran = 0;
    for (int run = 0; run < 2; ++run) {
      const int exit_code = wait_painter(runs[run]);
      std::ifstream in(errors[run]);
      std::ostringstream err;
      err << in.rdbuf();
      std::filesystem::remove(errors[run]);
      if (exit_code == 0) {
        EXPECT_EQ(err.str(), "");
        ++threads_that_ran;
      } else {
        EXPECT_EQ(exit_code, 1);
        EXPECT_EQ(err.str(), painter_message(results_name(0), kInUse) + threads_stopped_line(1));
        const TempDir& refused = run == 0 ? first : second;
        EXPECT_EQ(refused.read(state_name(0)), state_text(kDenseBegin, kDenseBegin, kDenseEnd));
        EXPECT_FALSE(refused.exists(history_name(0)));
      }
    }
    ASSERT_GE(threads_that_ran, 1);
    std::map<std::int64_t, int> recorded;
    const std::vector<std::int64_t> records = recorded_indices(first.read(results_name(0)));
    for (const std::int64_t index : records) ++recorded[index];
    EXPECT_EQ(records.size(), static_cast<size_t>(threads_that_ran) * valid.size());
    for (std::int64_t index : valid) {
      EXPECT_EQ(recorded[index % kCombinations], threads_that_ran) << "index " << index;
    }
  }
}

// A FIFO at a results or state name, with a partner waiting at its other
// end: the program looks at the name without opening it, so a waiting
// reader never sees a writer come and go (no end of file), and a waiting
// writer's bytes stay in the pipe, unread. The thread is refused.
enum class Partner { kReader, kWriter };

struct FifoCase {
  const char* name;
  bool state;  // at the state file's name, else at the results file's
  Partner partner;
};

void PrintTo(const FifoCase& row, std::ostream* out) { *out << row.name; }

class FifoPartners : public testing::TestWithParam<FifoCase> {};

TEST_P(FifoPartners, AreNeitherReleasedNorBlocked) {
  const FifoCase& row = GetParam();
  TempDir dir;
  write_idle_states(dir, {kBusyThread});
  const std::string name = row.state ? state_name(kBusyThread) : results_name(kBusyThread);
  if (!row.state) {
    dir.write(state_name(kBusyThread), state_text(kBusyBegin, kBusyBegin, kBusyEnd));
  }
  const std::filesystem::path fifo = dir / name;
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
  const std::string waiting = "5 5 13\n";
  int partner = -1;
  if (row.partner == Partner::kReader) {
    partner = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } else {
    // A writer needs a reader to open: the test's own, closed once the
    // writer has put its bytes in the pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    partner = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(::write(partner, waiting.data(), waiting.size()),
              static_cast<ssize_t>(waiting.size()));
    ::close(reader);
  }
  ASSERT_GE(partner, 0) << std::strerror(errno);

  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, (row.state ? painter_message(name, "bad state file: not a regular file")
                                : painter_message(name, "not a regular file; not touched")) +
                         threads_stopped_line(1));
  if (row.partner == Partner::kReader) {
    // A writer that came and went would leave the reader at its end (POLLHUP).
    pollfd ready{partner, POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 0), 0) << "revents " << ready.revents;
  } else {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char bytes[64];
    const ssize_t got = ::read(reader, bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(std::max<ssize_t>(got, 0))), waiting);
    ::close(reader);
  }
  ::close(partner);
  std::map<std::string, std::string> expected = idle_files({kBusyThread});
  expected[name] = "<not a regular file>";
  if (!row.state) expected[state_name(kBusyThread)] = dir.read(state_name(kBusyThread));
  expect_folder(dir, expected);
  expect_console(run.out, idle_consoles_but(kBusyThread, {}));
}

INSTANTIATE_TEST_SUITE_P(
    OneWriter, FifoPartners,
    testing::Values(FifoCase{"ResultsWithWaitingReader", false, Partner::kReader},
                    FifoCase{"ResultsWithWaitingWriter", false, Partner::kWriter},
                    FifoCase{"StateWithWaitingReader", true, Partner::kReader},
                    FifoCase{"StateWithWaitingWriter", true, Partner::kWriter}),
    [](const testing::TestParamInfo<FifoCase>& info) { return std::string(info.param.name); });

// The controlling terminal of a process, from /proc/<pid>/stat (its device
// number, 0 for none).
long controlling_terminal(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the name in parentheses: state, ppid, pgrp, session, tty_nr.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string state;
  long parent = 0, group = 0, session = 0, terminal = -1;
  fields >> state >> parent >> group >> session >> terminal;
  return terminal;
}

// A terminal at a results name, and the program started as a session
// leader without a terminal, as a service manager starts it: were the
// terminal opened, it would become the program's controlling terminal, and a
// Ctrl-C typed into it would stop the run. The thread is refused; the
// program has no controlling terminal while it goes on.
TEST(OneWriter, ATerminalAtAResultsNameNeverBecomesTheControllingTerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0) << std::strerror(errno);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  TempDir dir;
  write_idle_states(dir, {kBusyThread});
  // The rest of the paintings, a range the thread walks for most of a
  // second: the run goes on while the test looks at it, and is killed then.
  dir.write(state_name(kBusyThread), state_text(kBusyBegin, kBusyBegin, kCombinations));
  std::filesystem::create_symlink(terminal, dir / results_name(0));
  int errors[2];
  ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
  RunEnvironment environment;
  environment.new_session = true;
  environment.stderr_fd = errors[1];
  std::string err;
  long controlling = -1;
  environment.while_running = [&](pid_t pid) {
    // The refusal is reported after the look at the name.
    char byte = 0;
    while (err.find('\n') == std::string::npos && ::read(errors[0], &byte, 1) == 1) err += byte;
    controlling = controlling_terminal(pid);
    ::kill(pid, SIGKILL);
  };
  run_painter_in(dir.path(), environment);
  ::close(errors[0]);
  ::close(master);
  EXPECT_EQ(err, painter_message(results_name(0), "not a regular file; not touched"));
  EXPECT_EQ(controlling, 0) << "the program took " << terminal << " as its controlling terminal";
}

}  // namespace
