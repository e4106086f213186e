// Real file faults, no mocks: a thread's results file, history log or state
// file is a link to a device (/dev/full), a directory, or immutable (the one
// thing that stops root from writing), or its disk fills up in the middle of
// a run. Each must give its message
// naming the file, exit code 1, and lose nothing: no position is saved past a
// record that did not reach the disk, and a refused thread changes no file.
// Whatever is planted at the temporary state file's old name costs nothing:
// it is left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "enumerate/valid_search.h"
#include "model/painter.h"
#include "state/thread_files.h"
#include "support/expected_files.h"
#include "support/immutable_file.h"
#include "support/painter_message.h"
#include "support/read_back.h"
#include "support/run_program.h"
#include "support/socket_file.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

enum class Target { kResults, kHistory, kState };
enum class Fault { kDevice, kDirectory, kFifo, kSocket, kImmutable };

struct FileFault {
  const char* name;
  Target target;
  Fault fault;
  std::string what;  // the message's middle part
  int error_number;  // gives the message's reason
};

void PrintTo(const FileFault& row, std::ostream* out) { *out << row.name; }

class FileFaults : public testing::TestWithParam<FileFault> {};

TEST_P(FileFaults, AreReportedAndLoseNothing) {
  const FileFault& row = GetParam();
  // The immutable flag needs a folder on disk: a memory file system may lack it.
  TempDir dir(row.fault == Fault::kImmutable ? TempDir::Where::kDisk : TempDir::Where::kMemory);
  write_idle_states(dir, {kBusyThread});
  const std::string initial_state = state_text(kBusyBegin, kBusyBegin, kBusyEnd);
  // Content of earlier runs, for the files made immutable.
  const std::string earlier_results = results_header(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd);
  const std::string earlier_history = history_block(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd);

  std::string file;
  std::string earlier;
  switch (row.target) {
    case Target::kResults:
      file = results_name(kBusyThread);
      earlier = earlier_results;
      break;
    case Target::kHistory:
      file = history_name(kBusyThread);
      earlier = earlier_history;
      break;
    case Target::kState:
      file = state_name(kBusyThread);
      earlier = initial_state;
      break;
  }
  if (row.target != Target::kState) dir.write(state_name(kBusyThread), initial_state);
  std::map<std::string, std::string> expected = idle_files({kBusyThread});
  ImmutableFile immutable(dir / file);
  switch (row.fault) {
    case Fault::kDevice:
      std::filesystem::create_symlink("/dev/full", dir / file);
      expected[file] = "-> /dev/full";
      break;
    case Fault::kDirectory:
      std::filesystem::create_directory(dir / file);
      expected[file] = "<directory>";
      break;
    case Fault::kFifo:
      ASSERT_EQ(::mkfifo((dir / file).c_str(), 0644), 0) << std::strerror(errno);
      expected[file] = "<not a regular file>";
      break;
    case Fault::kSocket:
      ASSERT_TRUE(make_socket_file(dir / file)) << std::strerror(errno);
      expected[file] = "<not a regular file>";
      break;
    case Fault::kImmutable:
      dir.write(file, earlier);
      if (!immutable.set()) {
        GTEST_SKIP() << "the file system under " << dir.path()
                     << " does not let this process make a file immutable (chattr +i): "
                     << std::strerror(errno);
      }
      expected[file] = earlier;
      break;
  }

  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, (row.error_number == 0 ? painter_message(file, row.what)
                                            : painter_message(file, row.what, row.error_number)) +
                         threads_stopped_line(1));
  // The thread stops before it saves anything: its state file keeps its
  // content.
  if (row.target != Target::kState) expected[state_name(kBusyThread)] = initial_state;
  expect_folder(dir, expected);
  expect_console(run.out, idle_consoles_but(kBusyThread, {}));
}

INSTANTIATE_TEST_SUITE_P(
    FileFaults, FileFaults,
    testing::Values(
        // A results file or history log must be a regular file; a link to
        // one is followed. Anything else is refused before the thread writes,
        // and nothing waits on a FIFO or a socket. (The cases of the rule are
        // in append_file_test.cpp, small_file_test.cpp and
        // state_file_test.cpp; here it meets the run.)
        FileFault{"ResultsLinkedToDevice", Target::kResults, Fault::kDevice,
                  "not a regular file; not touched", 0},
        FileFault{"ResultsIsDirectory", Target::kResults, Fault::kDirectory,
                  "not a regular file; not touched", 0},
        FileFault{"ResultsImmutable", Target::kResults, Fault::kImmutable, "cannot open", EPERM},
        FileFault{"HistoryLinkedToDevice", Target::kHistory, Fault::kDevice,
                  "not a regular file; not touched", 0},
        FileFault{"HistoryIsDirectory", Target::kHistory, Fault::kDirectory,
                  "not a regular file; not touched", 0},
        FileFault{"ResultsIsFifo", Target::kResults, Fault::kFifo,
                  "not a regular file; not touched", 0},
        FileFault{"ResultsIsSocket", Target::kResults, Fault::kSocket,
                  "not a regular file; not touched", 0},
        FileFault{"HistoryIsFifo", Target::kHistory, Fault::kFifo,
                  "not a regular file; not touched", 0},
        FileFault{"HistoryIsSocket", Target::kHistory, Fault::kSocket,
                  "not a regular file; not touched", 0},
        FileFault{"HistoryImmutable", Target::kHistory, Fault::kImmutable, "cannot open", EPERM},
        // A link is followed, and /dev/full is no regular file. (An
        // immutable state file is among the unsavable state files of
        // environment_test.cpp.)
        FileFault{"StateLinkedToDevice", Target::kState, Fault::kDevice,
                  "bad state file: not a regular file", 0},
        FileFault{"StateIsDirectory", Target::kState, Fault::kDirectory,
                  "bad state file: not a regular file", 0},
        FileFault{"StateIsFifo", Target::kState, Fault::kFifo, "bad state file: not a regular file",
                  0}),
    [](const testing::TestParamInfo<FileFault>& info) { return std::string(info.param.name); });

// Whatever sits at the temporary state file's old name, "<state file>.tmp",
// is never read, written through or removed: the temporary file has a name
// of its own, and every save succeeds. (The rule's cases are in
// small_file_test.cpp; here it meets the run, over three saves.)
enum class AtTemporaryName { kDirectory, kLinkToDevice, kLinkOutside };

struct TemporaryNameCase {
  const char* name;
  AtTemporaryName planted;
};

void PrintTo(const TemporaryNameCase& row, std::ostream* out) { *out << row.name; }

class TemporaryStateName : public testing::TestWithParam<TemporaryNameCase> {};

TEST_P(TemporaryStateName, IsLeftAloneAndEverySaveSucceeds) {
  const TemporaryNameCase& row = GetParam();
  constexpr int kThread = 5;
  constexpr std::int64_t kCurrent = 4060219978160 - 8 * 3300000;
  constexpr std::int64_t kBegin = kCurrent - 8 * 1000;
  constexpr std::int64_t kEnd = kCurrent + 8 * 7000000;
  ASSERT_EQ(iterations(kCurrent, kEnd) / kSaveEvery + 1, 3u);
  TempDir dir;
  TempDir outside;
  write_idle_states(dir, {kThread});
  // A note after the numbers makes the first save shorter than the file.
  dir.write(state_name(kThread),
            state_text(kBegin, kCurrent, kEnd) + "noted by hand: range of thread 5\n");
  const std::string temporary = state_name(kThread) + ".tmp";
  std::map<std::string, std::string> expected = idle_files({kThread});
  switch (row.planted) {
    case AtTemporaryName::kDirectory:
      std::filesystem::create_directory(dir / temporary);
      expected[temporary] = "<directory>";
      break;
    case AtTemporaryName::kLinkToDevice:
      std::filesystem::create_symlink("/dev/full", dir / temporary);
      expected[temporary] = "-> /dev/full";
      break;
    case AtTemporaryName::kLinkOutside:
      outside.write("victim.txt", "someone else's file\n");
      std::filesystem::create_symlink(outside / "victim.txt", dir / temporary);
      expected[temporary] = "-> " + (outside / "victim.txt").string();
      break;
  }

  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  expected[results_name(kThread)] =
      solo_results(kThread, kBegin, kCurrent, kEnd, valid_in_share(kCurrent, kEnd));
  expected[history_name(kThread)] = solo_history(kThread, kBegin, kCurrent, kEnd);
  expected[state_name(kThread)] = state_text(kBegin, last_save_point(kCurrent, kEnd), kEnd);
  expect_folder(dir, expected);
  if (row.planted == AtTemporaryName::kLinkOutside) {
    expect_folder(outside, {{"victim.txt", "someone else's file\n"}});
  }
  expect_console(run.out,
                 idle_consoles_but(kThread, solo_console(kThread, kBegin, kCurrent, kEnd)));
}

INSTANTIATE_TEST_SUITE_P(
    FileFaults, TemporaryStateName,
    testing::Values(TemporaryNameCase{"Directory", AtTemporaryName::kDirectory},
                    TemporaryNameCase{"LinkToDevice", AtTemporaryName::kLinkToDevice},
                    TemporaryNameCase{"LinkOutside", AtTemporaryName::kLinkOutside}),
    [](const testing::TestParamInfo<TemporaryNameCase>& info) {
      return std::string(info.param.name);
    });

// Runs the calculator in `folder` as on a disk that takes no file past
// `limit` bytes: a write stops there and the next one fails with EFBIG.
// Returns the exit code; standard error goes to `err`.
int run_with_file_size_limit(const std::filesystem::path& folder, rlim_t limit, std::string* err) {
  const std::string err_file = folder.string() + ".stderr";
  const std::string exe = painter_executable();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit size_limit{limit, limit};
    const int out = ::open("/dev/null", O_WRONLY);
    const int errors = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(folder.c_str()) != 0 || out < 0 || errors < 0 ||
        ::setrlimit(RLIMIT_FSIZE, &size_limit) != 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
      ::_exit(127);
    }
    ::dup2(out, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  std::ifstream in(err_file);
  std::ostringstream text;
  text << in.rdbuf();
  *err = text.str();
  std::filesystem::remove(err_file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The part of `text` a start keeps: up to its last newline, and the text
// after it only when that is a whole record.
std::string without_torn_tail(const std::string& text) {
  const size_t last_newline = text.rfind('\n');
  const std::string tail = text.substr(last_newline + 1);
  std::int32_t number = 0;
  std::int64_t index = 0;
  if (parse_record(tail, &number, &index)) return text;
  return text.substr(0, last_newline + 1);
}

// The disk fills up while the thread writes its records: the write stops in
// the middle of a record. The thread must stop with its state file at a
// position whose records all reached the disk (the start, unless a checkpoint
// came before the loss), its history log at one whose records were all
// written, and a resume must cut the torn record and finish with every record.
TEST(FileFaults, DiskFillingUpInTheMiddleOfARunSavesNoPositionPastTheLoss) {
  TempDir dir;
  write_idle_states(dir, {kBusyThread});
  const std::vector<std::int64_t> valid = valid_in_share(kBusyBegin, kBusyEnd);
  const std::string run_text = solo_results(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd, valid);
  const std::string full_history = solo_history(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd);
  // Earlier complete runs make the results file bigger than the history log
  // will ever be, so that the limit stops the results alone.
  std::string earlier;
  while (earlier.size() <= full_history.size()) earlier += run_text;
  const size_t room = run_text.size() / 2;
  dir.write(results_name(kBusyThread), earlier);
  dir.write(state_name(kBusyThread), state_text(kBusyBegin, kBusyBegin, kBusyEnd));

  std::string err;
  EXPECT_EQ(run_with_file_size_limit(dir.path(), earlier.size() + room, &err), 1);
  EXPECT_EQ(err, painter_message(results_name(kBusyThread), "cannot write", EFBIG) +
                     threads_stopped_line(1));
  const std::string results = dir.read(results_name(kBusyThread));
  expect_same_text(results, earlier + run_text.substr(0, room), "results after the disk filled up");

  // The history log: whole blocks of the run up to some save point.
  const std::string history = dir.read(history_name(kBusyThread));
  std::string blocks;
  std::int64_t last_block = kBusyBegin;
  for (std::int64_t at = kBusyBegin; blocks.size() < history.size(); at += kSaveDistance) {
    blocks += history_block(kBusyThread, kBusyBegin, at, kBusyEnd);
    last_block = at;
  }
  expect_same_text(history, blocks, "history after the disk filled up");
  ASSERT_GT(last_block, kBusyBegin)
      << "the disk should fill up after the history log was written, or this test shows nothing";

  std::istringstream state(dir.read(state_name(kBusyThread)));
  std::int64_t begin = 0, saved = 0, end = 0;
  ASSERT_TRUE(state >> begin >> saved >> end);
  EXPECT_EQ(dir.read(state_name(kBusyThread)), state_text(kBusyBegin, saved, kBusyEnd));
  EXPECT_LE(saved, last_block) << "the state file is past the history log";
  for (std::int64_t index : valid) {
    if (index >= last_block) break;
    // The record without its number, which the search needs not know.
    const std::string record = record_line(0, index).substr(2);
    const size_t at = run_text.find(record);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LE(at + record.size(), room)
        << "the record of " << index << " is lost but the history log is past it";
  }

  const ProgramRun resumed = run_painter(dir.path());
  EXPECT_EQ(resumed.exit_code, 0);
  EXPECT_EQ(resumed.err, "");
  std::map<std::string, std::string> expected = idle_files({kBusyThread});
  for (auto& [name, content] : expected) {
    if (name.starts_with("results")) content += content;  // the idle threads ran twice
  }
  expected[results_name(kBusyThread)] =
      earlier + without_torn_tail(run_text.substr(0, room)) +
      solo_results(kBusyThread, kBusyBegin, saved, kBusyEnd, valid_in_share(saved, kBusyEnd));
  expected[history_name(kBusyThread)] =
      history + solo_history(kBusyThread, kBusyBegin, saved, kBusyEnd);
  expected[state_name(kBusyThread)] =
      state_text(kBusyBegin, last_save_point(saved, kBusyEnd), kBusyEnd);
  expect_folder(dir, expected);
}

// A small file system (tmpfs) mounted on a folder while this lives; the
// mount goes whatever happens to the test (lazily if something still holds
// it). Mounting needs root.
class SmallFileSystem {
 public:
  SmallFileSystem(std::filesystem::path at, const std::string& size) : at_(std::move(at)) {
    mounted_ =
        ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
    error_ = errno;
  }
  ~SmallFileSystem() {
    if (mounted_ && ::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  int error() const { return error_; }
  // Gives the file system room: `size` in all, its files kept.
  bool resize(const std::string& size) {
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                   ("size=" + size).c_str()) == 0;
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  int error_ = 0;
};

// The history log's file system fills up in the middle of a run: the block
// that cannot be written stops the thread as a failed results write does,
// and its state file never passes a block missing from the log. After the
// resume with room, the log holds a block for every save point of the
// range, in order (the resumed stretch's first blocks twice), without a hole.
TEST(FileFaults, AHistoryLogOnAFullDiskKeepsNoHoleAfterTheResume) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a small file system for the history log needs root, and the "
                    "tests do not run as root";
  }
  TempDir dir;
  TempDir small;
  SmallFileSystem disk(small.path(), "256k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs on " << small.path() << ": "
                 << std::strerror(disk.error());
  }
  write_idle_states(dir, {kBusyThread});
  const std::string initial_state = state_text(kBusyBegin, kBusyBegin, kBusyEnd);
  dir.write(state_name(kBusyThread), initial_state);
  // The log alone lives on the small file system, reached through a link.
  small.write(history_name(kBusyThread), "");
  std::filesystem::create_symlink(small / history_name(kBusyThread),
                                  dir / history_name(kBusyThread));

  const ProgramRun full = run_painter(dir.path());
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.err, painter_message(history_name(kBusyThread), "cannot write", ENOSPC) +
                          threads_stopped_line(1));
  const std::string filled = small.read(history_name(kBusyThread));
  ASSERT_GT(filled.size(), 100000u) << "the log should fill the file system";
  std::istringstream state(dir.read(state_name(kBusyThread)));
  std::int64_t begin = 0, saved = 0, end = 0;
  ASSERT_TRUE(state >> begin >> saved >> end);
  EXPECT_NE(filled.find(history_block(kBusyThread, kBusyBegin, saved, kBusyEnd)), std::string::npos)
      << "the state file names " << saved << ", whose block is not in the log";

  ASSERT_TRUE(disk.resize("64m")) << std::strerror(errno);
  const ProgramRun resumed = run_painter(dir.path());
  EXPECT_EQ(resumed.exit_code, 0);
  EXPECT_EQ(resumed.err, "");
  // Block after block: each one at most one save on from the one before.
  const std::string log = small.read(history_name(kBusyThread));
  std::string blocks;
  std::int64_t last = kBusyBegin - kSaveDistance;
  for (const std::int64_t position : history_positions(log)) {
    EXPECT_LE(position, last + kSaveDistance)
        << "the log has no blocks between " << last << " and " << position;
    blocks += history_block(kBusyThread, kBusyBegin, position, kBusyEnd);
    last = position;
  }
  expect_same_text(log, blocks, "the history log after the resume");
  EXPECT_EQ(last, last_save_point(kBusyBegin, kBusyEnd));
  EXPECT_EQ(dir.read(state_name(kBusyThread)),
            state_text(kBusyBegin, last_save_point(kBusyBegin, kBusyEnd), kBusyEnd));
}

// The results file deleted, replaced by another file, or replaced by an
// older copy of itself (an editor's save, a restore), while its thread writes
// it: at its next checkpoint the thread finds that the file at the name is
// not the one it writes, reports it, stops, and saves no position past the
// records of the file it wrote (read here through a descriptor the test
// keeps open). The file at the name is left alone. The next start finds the
// records that file lacks below the saved position, says so and checks them
// again: after it every valid painting of the range is recorded.
enum class Swap { kDeleted, kReplaced, kStaleCopy };

struct ResultsSwap {
  const char* name;
  Swap swap;
};

void PrintTo(const ResultsSwap& row, std::ostream* out) { *out << row.name; }

class ResultsSwapped : public testing::TestWithParam<ResultsSwap> {};

std::string read_descriptor(int fd) {
  std::string text;
  char chunk[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

// The position a state file's text names, 0 when it holds none yet.
std::int64_t saved_position(const std::string& state) {
  std::istringstream in(state);
  std::int64_t begin = 0, position = 0;
  in >> begin >> position;
  return position;
}

// The first valid painting of the busy thread's walk at or after `from`.
std::int64_t next_valid_in_share(std::int64_t from) {
  cPainter painter;
  painter.init_graph();
  ValidSearch search(painter);
  std::optional<std::int64_t> valid = search.next_valid(from);
  while (valid && (*valid - kBusyBegin) % kThreads != 0) valid = search.next_valid(*valid + 1);
  return valid.value_or(kCombinations);
}

// The test's side of a run whose console is a small pipe: the run goes on
// while the test reads its console, and is held at it, within a few hundred
// save points, while the test does not. So the run cannot end its range
// while the test changes its files.
class HeldRun {
 public:
  // `console`: the pipe's reading end, non-blocking; `changes`: an inotify
  // descriptor on the run's folder; `process`: a pidfd of the run.
  HeldRun(int console, int changes, int process, std::filesystem::path state)
      : console_(console), changes_(changes), process_(process), state_(std::move(state)) {}

  // Reads the console until it shows `text`.
  bool read_until_text(const std::string& text) {
    return pump([&] { return seen_.find(text) != std::string::npos; });
  }
  // Reads the console until the busy thread's state file names a position
  // for which `reached` holds; the run is held from then on.
  std::optional<std::int64_t> read_until_saved(const std::function<bool(std::int64_t)>& reached) {
    std::int64_t position = 0;
    const bool saved = pump([&] {
      std::ifstream in(state_);
      std::ostringstream text;
      text << in.rdbuf();
      position = saved_position(text.str());
      return position != 0 && reached(position);
    });
    if (!saved) return std::nullopt;
    return position;
  }
  // Holds the run while the checkpoint interval passes, so that its next
  // flush once the console is read again is a checkpoint, at a position a
  // few hundred save points on: waits out the run's own clock, with which
  // nothing else can be synchronised. False when the run ended meanwhile.
  bool hold_for_checkpoint_interval() {
    pollfd ended = {process_, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + kCheckpointInterval;
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
      if (::poll(&ended, 1, static_cast<int>(left.count()) + 1) > 0) return false;
    }
    return true;
  }
  // Reads the console to its end.
  void read_to_end() {
    pump([] { return false; });
  }

 private:
  // Reads the console and the folder's changes until `done` holds (true),
  // the console ends or the deadline passes (false).
  bool pump(const std::function<bool()>& done) {
    char chunk[65536];
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready[2] = {{console_, POLLIN, 0}, {changes_, POLLIN, 0}};
      if (::poll(ready, 2, static_cast<int>(left.count())) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if ((ready[0].revents & (POLLIN | POLLHUP)) != 0) {
        ssize_t n = 0;
        while ((n = ::read(console_, chunk, sizeof chunk)) > 0) {
          // Only the end is kept, enough to find a line split between reads.
          seen_.append(chunk, static_cast<size_t>(n));
          if (seen_.size() > 4096) seen_.erase(0, seen_.size() - 4096);
        }
        if (n == 0) return false;
      }
      if ((ready[1].revents & POLLIN) != 0) {
        alignas(inotify_event) char events[4096];
        while (::read(changes_, events, sizeof events) > 0) {
        }
      }
    }
    return true;
  }

  const int console_;
  const int changes_;
  const int process_;
  const std::filesystem::path state_;
  const std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + std::chrono::minutes(5);
  std::string seen_;
};

TEST_P(ResultsSwapped, StopsTheThreadWithoutSavingPastItAndTheResumeRecordsEverything) {
  const ResultsSwap& row = GetParam();
  // The busy thread over 2 * 10^12 indices (78125 save points, a log of
  // 10 MB kept whole, since it shows what is due), which it walks in under a
  // second: the run is held at its console while its file is swapped, so
  // that it is still running then, and the thread itself must end it at its
  // next checkpoint.
  const std::int64_t end = kBusyBegin + 2000000000000;
  TempDir dir;
  write_idle_states(dir, {kBusyThread});
  const std::string initial_state = state_text(kBusyBegin, kBusyBegin, end);
  dir.write(state_name(kBusyThread), initial_state);
  // A save renames a new state file over the old one: the test wakes at each
  // file written or renamed in the folder.
  const int changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(changes, 0) << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(changes, dir.path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0)
      << std::strerror(errno);
  int console[2];
  ASSERT_EQ(::pipe2(console, O_CLOEXEC | O_NONBLOCK), 0) << std::strerror(errno);
  // The least a pipe holds: once the test stops reading, the run is held
  // within a few hundred save points, far from the end of its range.
  ::fcntl(console[0], F_SETPIPE_SZ, 4096);
  // The program's end of the pipe blocks, as a console does.
  ::fcntl(console[1], F_SETFL, 0);

  const std::filesystem::path results = dir / results_name(kBusyThread);
  const std::filesystem::path state = dir / state_name(kBusyThread);
  const std::string replacement = "a file of the user's\n";
  std::string copy;
  int written = -1;
  std::string failure;
  RunEnvironment environment;
  environment.stdout_fd = console[1];
  environment.while_running = [&](pid_t pid) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    HeldRun held(console[0], changes, process, state);
    auto stop = [&](const std::string& why) {
      failure = why;
      ::kill(pid, SIGKILL);
      ::close(process);
    };
    // The busy thread opens its files before it prints its start: from then
    // on the run is held for the checkpoint interval, and once released it
    // saves a position at its next flush.
    if (process < 0) return stop(std::string("pidfd_open: ") + std::strerror(errno));
    if (!held.read_until_text("tread " + std::to_string(kBusyThread + 1) + " started\n") ||
        !held.hold_for_checkpoint_interval() ||
        !held.read_until_saved([](std::int64_t position) { return position > kBusyBegin; })) {
      return stop("no checkpoint before the run's end or the deadline");
    }
    written = ::open(results.c_str(), O_RDONLY | O_CLOEXEC);
    switch (row.swap) {
      case Swap::kDeleted:
        ::unlink(results.c_str());
        break;
      case Swap::kReplaced:
        dir.write("replacement", replacement);
        std::filesystem::rename(dir / "replacement", results);
        break;
      case Swap::kStaleCopy: {
        // The copy as it is now, then checkpoints until one passes the first
        // valid painting of the walk that the copy lacks.
        copy = dir.read(results_name(kBusyThread));
        const std::vector<std::int64_t> held_records = recorded_indices(copy);
        const std::int64_t lacked =
            next_valid_in_share(held_records.empty() ? kBusyBegin : held_records.back() + kThreads);
        for (std::int64_t saved = 0; saved <= lacked;) {
          const std::optional<std::int64_t> next =
              held.hold_for_checkpoint_interval()
                  ? held.read_until_saved(
                        [saved](std::int64_t position) { return position > saved; })
                  : std::nullopt;
          if (!next)
            return stop("no checkpoint past the copy before the run's end or the deadline");
          saved = *next;
        }
        dir.write("copy", copy);
        std::filesystem::rename(dir / "copy", results);
        break;
      }
    }
    held.read_to_end();
    ::close(process);
  };
  const ProgramRun run = run_painter_in(dir.path(), environment);
  ::close(console[0]);
  ::close(changes);
  ASSERT_EQ(failure, "");
  ASSERT_GE(written, 0);
  const std::string text = read_descriptor(written);
  ::close(written);

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            painter_message(results_name(kBusyThread), "deleted or replaced during the run") +
                threads_stopped_line(1));
  const std::string saved_text = dir.read(state_name(kBusyThread));
  const std::int64_t saved = saved_position(saved_text);
  EXPECT_EQ(saved_text, state_text(kBusyBegin, saved, end));
  std::set<std::int64_t> recorded;
  for (std::int64_t index : recorded_indices(text)) recorded.insert(index);
  const std::vector<std::int64_t> below = valid_in_share(kBusyBegin, saved);
  ASSERT_FALSE(below.empty()) << "a checkpoint should pass records, or this test shows nothing";
  for (std::int64_t index : below) {
    ASSERT_TRUE(recorded.contains(index))
        << "the state file names " << saved << ", past the record of " << index
        << ", which is not in the file the thread wrote";
  }
  std::map<std::string, std::string> expected = idle_files({kBusyThread});
  expected[state_name(kBusyThread)] = saved_text;
  // The history log is not checked here.
  expected[history_name(kBusyThread)] = dir.read(history_name(kBusyThread));
  if (row.swap == Swap::kReplaced) expected[results_name(kBusyThread)] = replacement;
  if (row.swap == Swap::kStaleCopy) expected[results_name(kBusyThread)] = copy;
  expect_folder(dir, expected);

  // The resume goes back to the save point before the first painting of
  // the walk that the file at the name lacks, or to the begin, and walks to
  // the end.
  std::int64_t resume = kBusyBegin;
  if (row.swap == Swap::kStaleCopy) {
    const std::vector<std::int64_t> held = recorded_indices(copy);
    if (!held.empty()) {
      resume = kBusyBegin + (held.back() + kThreads - kBusyBegin) / kSaveDistance * kSaveDistance;
    }
  }
  const ProgramRun again = run_painter_in(dir.path(), [] {
    RunEnvironment quiet;
    quiet.stdout_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return quiet;
  }());
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, painter_message(results_name(kBusyThread),
                                       "records missing: no record of painting " +
                                           std::to_string(below.back()) +
                                           " below the saved position " + std::to_string(saved) +
                                           "; going back to " + std::to_string(resume)));
  const std::string after = dir.read(results_name(kBusyThread));
  if (row.swap == Swap::kReplaced) {
    EXPECT_TRUE(after.starts_with(replacement)) << "the user's file must be kept";
  }
  recorded.clear();
  for (std::int64_t index : recorded_indices(after)) recorded.insert(index);
  for (std::int64_t index : valid_in_share(kBusyBegin, end)) {
    ASSERT_TRUE(recorded.contains(index)) << "the record of " << index << " is lost";
  }
  EXPECT_EQ(dir.read(state_name(kBusyThread)),
            state_text(kBusyBegin, last_save_point(resume, end), end));
}

INSTANTIATE_TEST_SUITE_P(FileFaults, ResultsSwapped,
                         testing::Values(ResultsSwap{"Deleted", Swap::kDeleted},
                                         ResultsSwap{"Replaced", Swap::kReplaced},
                                         ResultsSwap{"StaleCopyPutBack", Swap::kStaleCopy}),
                         [](const testing::TestParamInfo<ResultsSwap>& info) {
                           return std::string(info.param.name);
                         });

// A state file or a history log replaced during the run: a link put at the
// state file's name (to someone's notes, say) or another file renamed over
// the log. At its next checkpoint the thread finds that the name no longer
// leads to the file it writes, reports it, stops, and writes nothing through
// the name: the notes keep every byte.
enum class Replaced { kStateByLink, kHistoryByFile };

struct ReplacedCase {
  const char* name;
  Replaced replaced;
};

void PrintTo(const ReplacedCase& row, std::ostream* out) { *out << row.name; }

class NamesReplaced : public testing::TestWithParam<ReplacedCase> {};

TEST_P(NamesReplaced, StopTheThreadAndWriteNothingThroughTheName) {
  const ReplacedCase& row = GetParam();
  TempDir dir;
  TempDir outside;
  const std::string notes = "my notes, no newline at the end";
  outside.write("notes.txt", notes);
  // As for a swapped results file: the busy thread over the rest of the
  // paintings, held at its console while the name is replaced.
  write_idle_states(dir, {kBusyThread});
  dir.write(state_name(kBusyThread), state_text(kBusyBegin, kBusyBegin, kCombinations));
  const int changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(changes, 0) << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(changes, dir.path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0)
      << std::strerror(errno);
  int console[2];
  ASSERT_EQ(::pipe2(console, O_CLOEXEC | O_NONBLOCK), 0) << std::strerror(errno);
  ::fcntl(console[0], F_SETPIPE_SZ, 4096);
  ::fcntl(console[1], F_SETFL, 0);
  const std::string name =
      row.replaced == Replaced::kStateByLink ? state_name(kBusyThread) : history_name(kBusyThread);
  std::string failure;
  RunEnvironment environment;
  environment.stdout_fd = console[1];
  environment.while_running = [&](pid_t pid) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    HeldRun held(console[0], changes, process, dir / state_name(kBusyThread));
    // A first checkpoint (so that the history log is there too), then the
    // run held for the checkpoint interval, so that its next flush, once
    // released, is a checkpoint.
    if (process < 0 ||
        !held.read_until_text("tread " + std::to_string(kBusyThread + 1) + " started\n") ||
        !held.hold_for_checkpoint_interval() ||
        !held.read_until_saved([](std::int64_t position) { return position > kBusyBegin; }) ||
        !held.hold_for_checkpoint_interval()) {
      failure = "no checkpoint before the run's end or the deadline";
      ::kill(pid, SIGKILL);
      if (process >= 0) ::close(process);
      return;
    }
    if (row.replaced == Replaced::kStateByLink) {
      std::filesystem::create_symlink(outside / "notes.txt", dir / "link");
    } else {
      dir.write("link", notes);
    }
    std::filesystem::rename(dir / "link", dir / name);
    held.read_to_end();
    ::close(process);
  };
  const ProgramRun run = run_painter_in(dir.path(), environment);
  ::close(console[0]);
  ::close(changes);
  ASSERT_EQ(failure, "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            painter_message(name, "deleted or replaced during the run") + threads_stopped_line(1));
  expect_folder(outside, {{"notes.txt", notes}});
  if (row.replaced == Replaced::kStateByLink) {
    EXPECT_EQ(std::filesystem::read_symlink(dir / name), outside / "notes.txt");
  } else {
    EXPECT_EQ(dir.read(name), notes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileFaults, NamesReplaced,
    testing::Values(ReplacedCase{"StateByALink", Replaced::kStateByLink},
                    ReplacedCase{"HistoryByAnotherFile", Replaced::kHistoryByFile}),
    [](const testing::TestParamInfo<ReplacedCase>& info) { return std::string(info.param.name); });

}  // namespace
