// What cron jobs, process managers, scripts and shared folders do to a batch
// program, tried on the real executable: closed standard outputs, a
// non-blocking console with a slow reader, a full console, and a state file
// the run may not save: read-only (for another user than root), or
// immutable. Each row runs thread 3 (the others idle) in a fresh folder and
// checks the exit code, standard error, the console and every file. (A link
// planted at the temporary state file's old name and a FIFO as a state file
// are among the file faults; a state file with a long run of blanks before
// its numbers is among the state file texts of end_to_end_test.cpp.)
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_files.h"
#include "support/immutable_file.h"
#include "support/painter_message.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

enum class Fault {
  kStdoutClosed,       // started with >&-
  kStderrClosed,       // started with 2>&-, and a file fault to report
  kStdoutNonBlocking,  // a non-blocking pipe, read slowly
  kStdoutFull,         // >/dev/full
};

struct EnvironmentFault {
  const char* name;
  Fault fault;
  int exit_code;
  std::string err;  // standard error (not checked where it is closed)
};

void PrintTo(const EnvironmentFault& row, std::ostream* out) { *out << row.name; }

// The files of a complete run of the busy thread beside the idle ones.
std::map<std::string, std::string> whole_run_files() {
  std::map<std::string, std::string> files = idle_files({kBusyThread});
  files[results_name(kBusyThread)] = solo_results(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd,
                                                  valid_in_share(kBusyBegin, kBusyEnd));
  files[history_name(kBusyThread)] = solo_history(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd);
  files[state_name(kBusyThread)] =
      state_text(kBusyBegin, last_save_point(kBusyBegin, kBusyEnd), kBusyEnd);
  return files;
}

// Reads `fd` to its end a few bytes at a time, so that the writer keeps
// finding the pipe full.
std::string read_slowly(int fd) {
  std::string text;
  char buffer[64];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// The user a permission test runs as: this process's own when that is not
// root, otherwise `nobody`. Sets `reason` when neither will do.
std::optional<std::pair<uid_t, gid_t>> unprivileged_user(std::string* reason) {
  if (::geteuid() != 0) return std::make_pair(::geteuid(), ::getegid());
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    *reason = "running as root and there is no user 'nobody' to run the program as";
    return std::nullopt;
  }
  return std::make_pair(nobody->pw_uid, nobody->pw_gid);
}

// Whether `user` is refused writing `file` but may create files in its
// folder, tried in a child that switches to that user. Sets `reason` if not.
bool permissions_bind(const std::filesystem::path& file, std::pair<uid_t, gid_t> user,
                      std::string* reason) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(user.second) != 0 || ::setuid(user.first) != 0)) {
      ::_exit(2);
    }
    if (::access(file.parent_path().c_str(), W_OK | X_OK) != 0) ::_exit(3);
    const int fd = ::open(file.c_str(), O_WRONLY);
    ::_exit(fd >= 0 ? 4 : errno == EACCES ? 0 : 5);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
    case 0:
      return true;
    case 2:
      *reason = "cannot switch to the unprivileged user here";
      break;
    case 3:
      *reason =
          "the unprivileged user cannot reach the temporary folder " + file.parent_path().string();
      break;
    case 4:
      *reason = "the user may write a read-only file here (it has the privilege to)";
      break;
    default:
      *reason = "the permission probe failed";
  }
  return false;
}

// Whether `user` can start the program under test in `folder`, tried with a
// run of `painter --version` as that user: the build may lie where only its
// owner can reach it (a clone inside a folder of mode 0700, such as root's
// home or one made by `mktemp -d`). Sets `reason` if not.
bool program_runs_as(const std::filesystem::path& folder, std::pair<uid_t, gid_t> user,
                     std::string* reason) {
  RunEnvironment trial;
  trial.arguments = {"--version"};
  trial.user = user.first;
  trial.group = user.second;
  const ProgramRun run = run_painter_in(folder, trial);
  if (run.exit_code == 0 && run.out.starts_with("painter ")) return true;
  *reason = "the unprivileged user (uid " + std::to_string(user.first) + ") cannot run " +
            painter_executable() + " (`painter --version` gave exit code " +
            std::to_string(run.exit_code) +
            "): a folder above it is closed to other users, as in a clone inside a folder of "
            "mode 0700";
  return false;
}

class Environment : public testing::TestWithParam<EnvironmentFault> {};

TEST_P(Environment, LeavesEveryFileWholeAndReportsWhatFailed) {
  const EnvironmentFault& row = GetParam();
  TempDir dir;
  write_idle_states(dir, {kBusyThread});
  const std::string state = state_text(kBusyBegin, kBusyBegin, kBusyEnd);
  std::map<std::string, std::string> expected = whole_run_files();
  std::vector<std::string> busy_console =
      solo_console(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd);
  bool console_seen = true;
  RunEnvironment environment;
  std::string piped;
  int pipe_out = -1;

  switch (row.fault) {
    case Fault::kStdoutClosed:
      environment.stdout_closed = true;
      console_seen = false;
      break;
    case Fault::kStderrClosed:
      environment.stderr_closed = true;
      // The thread's results file ends in text the program did not write:
      // the thread is refused, and its message ("... not touched") has
      // nowhere to go while the other threads write their files.
      dir.write(results_name(kBusyThread), "my notes, no newline");
      expected = idle_files({kBusyThread});
      expected[results_name(kBusyThread)] = "my notes, no newline";
      expected[state_name(kBusyThread)] = state;
      busy_console.clear();
      break;
    case Fault::kStdoutNonBlocking: {
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
      // The smallest pipe there is, so that it is full most of the time.
      ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
      ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0) << std::strerror(errno);
      pipe_out = ends[0];
      environment.stdout_fd = ends[1];
      environment.while_running = [&piped, pipe_out](pid_t) { piped = read_slowly(pipe_out); };
      break;
    }
    case Fault::kStdoutFull:
      environment.stdout_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(environment.stdout_fd, 0) << std::strerror(errno);
      console_seen = false;
      break;
  }
  dir.write(state_name(kBusyThread), state);

  const ProgramRun run = run_painter_in(dir.path(), environment);
  if (pipe_out >= 0) ::close(pipe_out);
  EXPECT_EQ(run.exit_code, row.exit_code);
  if (!environment.stderr_closed) {
    EXPECT_EQ(run.err, row.err);
  }
  expect_folder(dir, expected);
  if (console_seen) {
    expect_console(row.fault == Fault::kStdoutNonBlocking ? piped : run.out,
                   idle_consoles_but(kBusyThread, busy_console));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Environment, Environment,
    testing::Values(
        EnvironmentFault{"StdoutClosed", Fault::kStdoutClosed, 0, ""},
        EnvironmentFault{"StderrClosed", Fault::kStderrClosed, 1, ""},
        EnvironmentFault{"StdoutNonBlockingWithSlowReader", Fault::kStdoutNonBlocking, 0, ""},
        EnvironmentFault{"StdoutOnFullDevice", Fault::kStdoutFull, 1,
                         "painter: standard output: cannot write: No space left on device\n"}),
    [](const testing::TestParamInfo<EnvironmentFault>& info) {
      return std::string(info.param.name);
    });

// A state file the run may not save: it reports the first failed save,
// walks on to the end of its range with every record written, and the
// file keeps its text and its mode, never replaced behind its owner's back.
// Root may write a read-only file: that one is saved, and stays read-only.
// (The rule's cases are in small_file_test.cpp; here it meets the run, over
// three saves.)
enum class Unsavable {
  kReadOnly,        // mode 444, the run not root's
  kReadOnlyByRoot,  // mode 444, the run root's
  kImmutable,       // chattr +i: not even root saves it
};

struct UnsavableCase {
  const char* name;
  Unsavable file;
  std::string err;  // empty: saved
};

void PrintTo(const UnsavableCase& row, std::ostream* out) { *out << row.name; }

class UnsavableStateFile : public testing::TestWithParam<UnsavableCase> {};

TEST_P(UnsavableStateFile, IsReportedAndKeepsItsText) {
  const UnsavableCase& row = GetParam();
  constexpr int kThread = 3;
  constexpr std::int64_t kCurrent = 4060219978160 - 8 * 3300000;
  constexpr std::int64_t kBegin = kCurrent - 8 * 1000;
  constexpr std::int64_t kEnd = kCurrent + 8 * 7000000;
  ASSERT_EQ(iterations(kCurrent, kEnd) / kSaveEvery + 1, 3u);
  // The immutable flag needs a folder on disk: a memory file system may lack it.
  TempDir dir(row.file == Unsavable::kImmutable ? TempDir::Where::kDisk : TempDir::Where::kMemory);
  write_idle_states(dir, {kThread});
  // Longer than the saved text: a save would replace the file.
  const std::string state = state_text(kBegin, kCurrent, kEnd) + "range of thread 3\n";
  dir.write(state_name(kThread), state);
  const std::filesystem::path state_file = dir / state_name(kThread);
  constexpr auto kReadOnlyMode = std::filesystem::perms::owner_read |
                                 std::filesystem::perms::group_read |
                                 std::filesystem::perms::others_read;
  RunEnvironment environment;
  ImmutableFile immutable(state_file);
  switch (row.file) {
    case Unsavable::kReadOnly: {
      std::filesystem::permissions(state_file, kReadOnlyMode);
      std::string reason;
      const std::optional<std::pair<uid_t, gid_t>> user = unprivileged_user(&reason);
      if (!user) GTEST_SKIP() << reason;
      if (::geteuid() == 0) {
        // The folder and its files become the user's, as in a folder of their own.
        ASSERT_EQ(::chown(dir.path().c_str(), user->first, user->second), 0)
            << std::strerror(errno);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
          ASSERT_EQ(::chown(entry.path().c_str(), user->first, user->second), 0)
              << std::strerror(errno);
        }
        environment.user = user->first;
        environment.group = user->second;
      }
      if (!permissions_bind(state_file, *user, &reason)) GTEST_SKIP() << reason;
      if (environment.user && !program_runs_as(dir.path(), *user, &reason)) {
        GTEST_SKIP() << reason;
      }
      break;
    }
    case Unsavable::kReadOnlyByRoot:
      if (::geteuid() != 0)
        GTEST_SKIP() << "only root may write a read-only file; this is not root";
      std::filesystem::permissions(state_file, kReadOnlyMode);
      break;
    case Unsavable::kImmutable:
      if (!immutable.set()) {
        GTEST_SKIP() << "the file system under " << dir.path()
                     << " does not let this process make a file immutable (chattr +i): "
                     << std::strerror(errno);
      }
      break;
  }

  const ProgramRun run = run_painter_in(dir.path(), environment);
  EXPECT_EQ(run.exit_code, row.err.empty() ? 0 : 1);
  EXPECT_EQ(run.err, row.err);
  std::map<std::string, std::string> expected = idle_files({kThread});
  expected[results_name(kThread)] =
      solo_results(kThread, kBegin, kCurrent, kEnd, valid_in_share(kCurrent, kEnd));
  expected[history_name(kThread)] = solo_history(kThread, kBegin, kCurrent, kEnd);
  expected[state_name(kThread)] =
      row.err.empty() ? state_text(kBegin, last_save_point(kCurrent, kEnd), kEnd) : state;
  expect_folder(dir, expected);
  if (row.file != Unsavable::kImmutable) {
    EXPECT_EQ(std::filesystem::status(state_file).permissions(), kReadOnlyMode);
  }
  expect_console(run.out,
                 idle_consoles_but(kThread, solo_console(kThread, kBegin, kCurrent, kEnd)));
}

INSTANTIATE_TEST_SUITE_P(
    Environment, UnsavableStateFile,
    testing::Values(UnsavableCase{"ReadOnly", Unsavable::kReadOnly,
                                  "painter: current3.ini: cannot save: Permission denied\n"},
                    UnsavableCase{"ReadOnlyByRoot", Unsavable::kReadOnlyByRoot, ""},
                    UnsavableCase{"Immutable", Unsavable::kImmutable,
                                  "painter: current3.ini: cannot save: Operation not permitted\n"}),
    [](const testing::TestParamInfo<UnsavableCase>& info) { return std::string(info.param.name); });

// A folder its user may enter but not read (no read bit, as a folder of mode
// 711 is to others) is reported as a folder that cannot be read, not as a
// lock that failed; nothing is printed or written there.
TEST(Environment, AnUnreadableFolderIsReportedAsSuch) {
  std::string reason;
  const std::optional<std::pair<uid_t, gid_t>> user = unprivileged_user(&reason);
  if (!user) GTEST_SKIP() << reason;
  TempDir dir;
  write_idle_states(dir, {});
  const std::map<std::string, std::string> before = folder_files(dir);
  constexpr auto kEnterOnly =
      std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec |
      std::filesystem::perms::group_exec | std::filesystem::perms::others_exec;
  std::filesystem::permissions(dir.path(), kEnterOnly);
  RunEnvironment environment;
  if (::geteuid() == 0) {
    environment.user = user->first;
    environment.group = user->second;
  }
  const bool runs = !environment.user || program_runs_as(dir.path(), *user, &reason);
  const ProgramRun run = runs ? run_painter_in(dir.path(), environment) : ProgramRun{};
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  if (!runs) GTEST_SKIP() << reason;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, painter_message(std::filesystem::canonical(dir.path()).string(), "cannot read",
                                     EACCES));
  expect_folder(dir, before);
}

}  // namespace
