// Stopping on a signal: SIGINT, SIGTERM and SIGHUP end a real run at a clean
// checkpoint, so that a resume checks nothing twice.
//
// The runs write their console into a small pipe that the test reads, and a
// run cannot get far ahead of its reader: a thread whose progress lines find
// the console full keeps at most 256 KiB of them and then waits. So a run
// whose every thread has far more save points than that is still in the
// middle of each thread's range when the signal comes after its first
// progress line, however fast or loaded the machine, and it cannot end
// before the test reads on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/expected_files.h"
#include "support/immutable_file.h"
#include "support/pty.h"
#include "support/read_back.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/thread_ranges.h"

namespace {

using namespace e2e;

// 16,000 save points for each thread, far more than a thread can pass while
// its console is full.
constexpr ThreadRanges kStopRanges{32000000000000, 16000 * kSaveDistance};
// The least a pipe holds.
constexpr int kPipeBytes = 4096;
const std::string kFirstProgress = "\ncalculation  step  #";

// The stop's line on standard error, which counts the progress lines given
// up, if any, and names the state files of the threads that could not save.
std::string interrupted(const std::string& signal_name, std::uint64_t lines_not_shown = 0,
                        const std::string& unsaved = "") {
  std::string line =
      "painter: interrupted by " + signal_name + ": " +
      (unsaved.empty() ? "every thread saved its position"
                       : "the thread of " + unsaved + " could not save its position");
  if (lines_not_shown == 1) line += "; 1 progress line was not shown";
  if (lines_not_shown > 1) {
    line += "; " + std::to_string(lines_not_shown) + " progress lines were not shown";
  }
  return line + "; start again in this folder to resume\n";
}

// Reads once from `fd` into `text`: false at its end (or on an error), and
// when a non-blocking `fd` has nothing now.
bool read_some(int fd, std::string& text) {
  char chunk[65536];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) ADD_FAILURE() << "read: " << std::strerror(errno);
    return false;
  }
}

// Runs the calculator in `dir` with its console in a small pipe. Once the
// console holds a progress line, `act(pid)` is called once (to send
// signals); the console is read to its end. With `watched` (a file in
// `dir`), `act` waits too until that file holds more than `watched_bytes`:
// its growth is watched through inotify.
ProgramRun run_acting_on_progress(const TempDir& dir, const std::function<void(pid_t)>& act,
                                  const std::string& watched = "",
                                  std::uintmax_t watched_bytes = 0) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
  ::fcntl(ends[0], F_SETPIPE_SZ, kPipeBytes);
  const int changes = watched.empty() ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (changes >= 0) {
    EXPECT_GE(::inotify_add_watch(changes, (dir / watched).c_str(), IN_MODIFY), 0)
        << std::strerror(errno);
  }
  auto grown = [&] {
    std::error_code ec;
    return watched.empty() || std::filesystem::file_size(dir / watched, ec) > watched_bytes;
  };
  std::string console;
  RunEnvironment environment;
  environment.stdout_fd = ends[1];
  // The test acts at a point of the walk that the program passes in about a
  // second; on a busy machine the program yields to the test.
  environment.niceness = 10;
  environment.while_running = [&](pid_t pid) {
    bool acted = false;
    while (true) {
      pollfd fds[2] = {{ends[0], POLLIN, 0}, {changes, POLLIN, 0}};
      if (::poll(fds, changes >= 0 && !acted ? 2 : 1, -1) < 0) continue;
      if ((fds[0].revents & (POLLIN | POLLHUP)) != 0 && !read_some(ends[0], console)) break;
      if ((fds[1].revents & POLLIN) != 0) {
        std::string events;
        while (read_some(changes, events)) events.clear();
      }
      if (!acted && console.find(kFirstProgress) != std::string::npos && grown()) {
        act(pid);
        acted = true;
      }
    }
  };
  ProgramRun run = run_painter_in(dir.path(), environment);
  ::close(ends[0]);
  if (changes >= 0) ::close(changes);
  run.out = console;
  return run;
}

// The positions of the whole history blocks of `thread`, in order; fails on
// anything else in the log, a torn block too.
std::vector<std::int64_t> checked_history_positions(const TempDir& dir, int thread) {
  const std::string text = dir.read(history_name(thread));
  EXPECT_TRUE(text.ends_with('\n')) << history_name(thread) << " ends torn";
  EXPECT_EQ(lines_of(text).size() % 7, 0u) << history_name(thread) << " ends in a torn block";
  const std::vector<std::int64_t> positions = history_positions(text);
  std::string expected;
  for (const std::int64_t position : positions) {
    expected +=
        history_block(thread, kStopRanges.begin_of(thread), position, kStopRanges.end_of(thread));
  }
  expect_same_text(text, expected, history_name(thread));
  return positions;
}

// The records of `thread`'s results file by index, how often each; checks
// that every other line is one of its header's or empty and that the file
// ends whole, with the closing line when `ended`.
std::map<std::int64_t, int> recorded(const TempDir& dir, int thread, bool ended) {
  const std::string name = results_name(thread);
  const std::string text = dir.read(name);
  std::map<std::int64_t, int> records;
  const std::string closing = "calculate_mthrded() ended ";
  const std::vector<std::string> lines = lines_of(text);
  for (const std::string& line : lines) {
    std::int32_t number = 0;
    std::int64_t index = 0;
    if (parse_record(line, &number, &index)) {
      ++records[index];
      continue;
    }
    const bool header = line.empty() || line == "begin painting cGrawitaHedra graph " ||
                        line == "preparing 8 threads " ||
                        line == "tread " + std::to_string(thread + 1) + " started" ||
                        line.starts_with("begin/currpos ");
    EXPECT_TRUE(header || (ended && line == closing)) << name << ": unexpected line: " << line;
  }
  if (ended) {
    EXPECT_TRUE(text.ends_with("\n" + closing + "\n")) << name << " lacks its closing line";
  } else {
    // A record ends without a newline, the header's lines with one.
    std::int32_t number = 0;
    std::int64_t index = 0;
    EXPECT_TRUE(text.ends_with('\n') || parse_record(lines.back(), &number, &index))
        << name << " ends torn: " << lines.back();
  }
  return records;
}

// Checks the files of a thread stopped by a signal and returns its saved
// position: a position its history log recorded last, with every valid
// painting of its share below it recorded once and none at or above it. A
// thread that had not begun when the signal came touched nothing. With
// `unsaved`, its state file took no save: it still holds the thread's begin
// (which its log holds first), and the position returned is where its
// records end.
std::int64_t check_stopped_thread(const TempDir& dir, int thread,
                                  const std::vector<std::int64_t>& valid, bool unsaved = false) {
  if (!dir.exists(history_name(thread))) {
    EXPECT_FALSE(dir.exists(results_name(thread)));
    EXPECT_EQ(dir.read(state_name(thread)),
              state_text(kStopRanges.begin_of(thread), kStopRanges.begin_of(thread),
                         kStopRanges.end_of(thread)));
    return kStopRanges.begin_of(thread);
  }
  const std::vector<std::int64_t> positions = checked_history_positions(dir, thread);
  if (positions.empty()) {
    ADD_FAILURE() << history_name(thread) << " is empty";
    return 0;
  }
  const std::int64_t stop = positions.back();
  EXPECT_LT(stop, kStopRanges.end_of(thread)) << "thread " << thread << " was not stopped";
  EXPECT_EQ(positions.front(), kStopRanges.begin_of(thread));
  EXPECT_EQ(dir.read(state_name(thread)),
            state_text(kStopRanges.begin_of(thread), unsaved ? kStopRanges.begin_of(thread) : stop,
                       kStopRanges.end_of(thread)));
  const std::map<std::int64_t, int> records = recorded(dir, thread, false);
  std::map<std::int64_t, int> expected;
  for (const std::int64_t index : valid) {
    if (index < stop) expected[index] = 1;
  }
  EXPECT_EQ(records, expected) << results_name(thread) << ", stopped before " << stop;
  return stop;
}

// Checks the console of a run stopped on a signal, whose threads' lines are
// `threads` up to the save points they stopped at. Nothing waits on the
// console during a stop, so it may end early, in a torn line; from there on
// it took nothing, so each thread's lines are a prefix of its own. Returns
// how many progress lines it lacks: those the stop gave up.
std::uint64_t expect_stopped_console(std::string out,
                                     const std::vector<std::vector<std::string>>& threads) {
  std::string torn;
  if (!out.ends_with('\n')) {
    const size_t end = out.rfind('\n');
    torn = out.substr(end + 1);
    out.erase(end + 1);
  }
  const std::vector<std::string> lines = lines_of(out);
  const std::vector<std::string> head = {"", "begin painting cGrawitaHedra graph ", "",
                                         "preparing 8 threads "};
  EXPECT_TRUE(lines.size() >= head.size() && std::equal(head.begin(), head.end(), lines.begin()))
      << out.substr(0, 200);
  std::vector<size_t> next(threads.size(), 0);
  for (size_t i = head.size(); i < lines.size(); ++i) {
    size_t thread = 0;
    while (thread < threads.size() &&
           (next[thread] == threads[thread].size() || threads[thread][next[thread]] != lines[i])) {
      ++thread;
    }
    if (thread == threads.size()) {
      ADD_FAILURE() << "unexpected console line " << i << ": " << lines[i];
      return 0;
    }
    ++next[thread];
  }
  std::uint64_t not_shown = 0;
  bool torn_expected = torn.empty();
  for (size_t thread = 0; thread < threads.size(); ++thread) {
    for (size_t at = next[thread]; at < threads[thread].size(); ++at) {
      if (at == next[thread] && threads[thread][at].starts_with(torn)) torn_expected = true;
      if (threads[thread][at].starts_with("calculation  step  #")) ++not_shown;
    }
  }
  EXPECT_TRUE(torn_expected) << "the console ends in a line of no thread: " << torn;
  return not_shown;
}

// The valid paintings of each thread's share.
std::vector<std::vector<std::int64_t>> valid_shares() {
  std::vector<std::vector<std::int64_t>> valid;
  for (int thread = 0; thread < kThreads; ++thread) {
    valid.push_back(valid_in_share(kStopRanges.begin_of(thread), kStopRanges.end_of(thread)));
  }
  return valid;
}

// A resume after a stop ends every range with each valid painting recorded
// exactly once, from the saved positions on. The thread `unsaved`, whose
// state file took no save, resumes from its begin: what it recorded before
// the stop it records a second time, as after a kill.
void expect_resume_completes(const TempDir& dir, const std::vector<std::int64_t>& stops,
                             const std::vector<std::vector<std::int64_t>>& valid,
                             int unsaved = -1) {
  const ProgramRun resumed = run_painter(dir.path());
  EXPECT_EQ(resumed.exit_code, 0);
  EXPECT_EQ(resumed.err, "");
  std::vector<std::vector<std::string>> consoles;
  for (int thread = 0; thread < kThreads; ++thread) {
    const auto at = static_cast<size_t>(thread);
    const std::int64_t from = thread == unsaved ? kStopRanges.begin_of(thread) : stops[at];
    consoles.push_back(
        solo_console(thread, kStopRanges.begin_of(thread), from, kStopRanges.end_of(thread)));
    std::map<std::int64_t, int> expected;
    for (const std::int64_t index : valid[at])
      expected[index] = index < stops[at] && index >= from ? 2 : 1;
    EXPECT_EQ(recorded(dir, thread, true), expected) << results_name(thread) << " after the resume";
    EXPECT_EQ(
        dir.read(state_name(thread)),
        state_text(kStopRanges.begin_of(thread), last_save_point(from, kStopRanges.end_of(thread)),
                   kStopRanges.end_of(thread)));
  }
  expect_console(resumed.out, consoles);
}

struct StopSignal {
  int number;
  const char* name;
  // How many times it is sent, back to back: `timeout` sends its SIGTERM to
  // the program and then to its group. Two of them are one request.
  int sends = 1;
};

void PrintTo(const StopSignal& row, std::ostream* out) { *out << row.name; }

class StopOnSignal : public testing::TestWithParam<StopSignal> {};

// Every thread stops in the middle of its range at a position its log
// recorded, with exactly the records below it; the exit code and the one
// line on standard error say so; the resume then finishes the work without
// recording any painting twice. A signal sent twice at once stops the run
// the same way.
TEST_P(StopOnSignal, SavesEveryThreadAndTheResumeChecksNothingTwice) {
  const StopSignal& row = GetParam();
#ifdef __SANITIZE_THREAD__
  // Its runtime calls the program's handler late, when it sees fit: two
  // signals sent together may reach it farther apart than one request.
  if (row.sends > 1) GTEST_SKIP() << "ThreadSanitizer defers signal handlers";
#endif
  TempDir dir;
  write_starting_states(dir, kStopRanges);
  const std::vector<std::vector<std::int64_t>> valid = valid_shares();
  const ProgramRun run = run_acting_on_progress(dir, [&row](pid_t pid) {
    for (int sent = 0; sent < row.sends; ++sent) ASSERT_EQ(::kill(pid, row.number), 0);
  });
  EXPECT_EQ(run.exit_code, 128 + row.number);

  std::vector<std::int64_t> stops;
  std::vector<std::vector<std::string>> consoles;
  for (int thread = 0; thread < kThreads; ++thread) {
    const std::int64_t stop = check_stopped_thread(dir, thread, valid[static_cast<size_t>(thread)]);
    stops.push_back(stop);
    if (!dir.exists(history_name(thread))) {
      consoles.emplace_back();
      continue;
    }
    // Its lines up to the progress line of the save point it stopped at.
    std::vector<std::string> lines =
        solo_console(thread, kStopRanges.begin_of(thread), kStopRanges.begin_of(thread),
                     kStopRanges.end_of(thread));
    const auto last =
        std::find(lines.begin(), lines.end(),
                  progress_line(stop, kStopRanges.begin_of(thread), kStopRanges.end_of(thread)));
    ASSERT_NE(last, lines.end()) << "thread " << thread << " stopped off its save points, at "
                                 << stop;
    lines.erase(last + 1, lines.end());
    consoles.push_back(lines);
  }
  if (HasFailure()) return;
  EXPECT_EQ(run.err, interrupted(row.name, expect_stopped_console(run.out, consoles)));
  expect_resume_completes(dir, stops, valid);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopOnSignal,
    testing::Values(StopSignal{SIGINT, "SIGINT"}, StopSignal{SIGTERM, "SIGTERM"},
                    StopSignal{SIGHUP, "SIGHUP"}, StopSignal{SIGTERM, "SIGTERM", 2}),
    [](const testing::TestParamInfo<StopSignal>& info) {
      return std::string(info.param.name) + (info.param.sends > 1 ? "TwiceAtOnce" : "");
    });

// Whether the process `pid` still has a handler for `signal_number`.
bool catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) {
      const std::uint64_t caught = std::stoull(line.substr(7), nullptr, 16);
      return ((caught >> (signal_number - 1)) & 1) != 0;
    }
  }
  return false;  // gone
}

// Starts the calculator in `dir` with SIGINT and SIGTERM both already
// pending and blocked: the program takes them in order as soon as its
// handlers are in place. The first asks for the stop and puts the other back
// to its default action, so the second, a user's "I mean it", ends the process at once, as
// a kill does, before the stop has written anything.
TEST(StopOnSignal, SecondSignalDuringTheStopEndsTheProcessAtOnce) {
#ifdef __SANITIZE_THREAD__
  // Its runtime takes every signal in a handler of its own and calls the
  // program's later, so the second reaches the program's handler as well.
  GTEST_SKIP() << "ThreadSanitizer defers signal handlers";
#endif
  TempDir dir;
  write_starting_states(dir, kStopRanges);
  const std::map<std::string, std::string> before = folder_files(dir);
  RunEnvironment environment;
  environment.pending_signals = {SIGINT, SIGTERM};
  const ProgramRun run = run_painter_in(dir.path(), environment);
  EXPECT_EQ(run.killed_by, SIGTERM) << "exit code " << run.exit_code;
  expect_folder(dir, before);
}

// A signal that nohup or a shell script's `&` set to be ignored stays
// ignored: the run goes on to its end.
TEST(StopOnSignal, SignalIgnoredAtStartStaysIgnored) {
  TempDir dir;
  write_starting_states(dir, kStopRanges);
  const ProgramRun run = [&dir] {
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &before);
    // The child takes the ignored action with it; the test gets its own back
    // once the child runs.
    ProgramRun ended = run_acting_on_progress(dir, [&before](pid_t pid) {
      ::sigaction(SIGHUP, &before, nullptr);
      ASSERT_EQ(::kill(pid, SIGHUP), 0);
    });
    return ended;
  }();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::vector<std::string>> consoles;
  for (int thread = 0; thread < kThreads; ++thread) {
    consoles.push_back(solo_console(thread, kStopRanges.begin_of(thread),
                                    kStopRanges.begin_of(thread), kStopRanges.end_of(thread)));
  }
  expect_console(run.out, consoles);
}

// A signal that is already there when the program starts (left pending and
// blocked by the parent) is taken as soon as the handlers are in
// place, before the run begins: nothing is printed and not a byte of the
// folder changes; the next start is an ordinary first run.
TEST(StopOnSignal, SignalBeforeTheThreadsStartChangesNothing) {
  const int thread = 5;
  const std::int64_t begin = kStopRanges.begin_of(thread);
  const std::int64_t end = begin + 3 * kSaveDistance;
  TempDir dir;
  write_idle_states(dir, {thread});
  dir.write(state_name(thread), state_text(begin, begin, end));
  const std::map<std::string, std::string> before = folder_files(dir);

  RunEnvironment environment;
  environment.pending_signals = {SIGTERM};
  const ProgramRun run = run_painter_in(dir.path(), environment);
  EXPECT_EQ(run.exit_code, 128 + SIGTERM);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, interrupted("SIGTERM"));
  expect_folder(dir, before);

  const ProgramRun resumed = run_painter(dir.path());
  EXPECT_EQ(resumed.exit_code, 0);
  std::map<std::string, std::string> expected = idle_files({thread});
  expected[results_name(thread)] =
      solo_results(thread, begin, begin, end, valid_in_share(begin, end));
  expected[history_name(thread)] = solo_history(thread, begin, begin, end);
  expected[state_name(thread)] = state_text(begin, last_save_point(begin, end), end);
  expect_folder(dir, expected);
}

// A signal in the walk below zero, where every index is checked one by one
// and a save period takes a while, stops the thread at the next save point
// exactly. Once the thread's first error lines reach its results file, the
// test stops the program (SIGSTOP), makes sure from the file's size that the
// thread is still in its first period (a flush of the results buffer is
// 256 KiB, the period more than 100 MB), and only then sends the signal and
// lets the program go on. The resume goes on from there.
TEST(StopOnSignal, SignalInTheWalkBelowZeroStopsAtTheNextSavePoint) {
  const int thread = 2;
  const std::int64_t begin = -kSaveDistance - kThreads * 1000;
  const std::int64_t end = -1;
  const std::int64_t stop = begin + kSaveDistance;
  // Up there no link past XD but XO gets a digit; a check writes nothing
  // where node X has all its links and so two alike: every 6^4 indices.
  // Millions of lines, made without a string for each (the sanitizer builds
  // are slow enough), in error_line's form.
  const std::string line_head = "\ncombination ";
  const std::string line_tail = ") error not attributed link found\n";
  ASSERT_EQ(line_head + "17" + line_tail, error_line(17));
  auto check_lines = [&](std::int64_t first, std::int64_t last) {
    std::string text;
    text.reserve(static_cast<size_t>(last - first) / kThreads *
                 (line_head.size() + 8 + line_tail.size()));
    std::int32_t number = 1;
    for (std::int64_t index = first; index < last; index += kThreads, ++number) {
      if (index % 1296 == 0) continue;
      char digits[16];
      const auto written = std::to_chars(digits, digits + sizeof digits, number);
      text.append(line_head).append(digits, written.ptr).append(line_tail);
    }
    return text;
  };
  const std::string header = results_header(thread, begin, begin, end);
  const std::string stopped = header + check_lines(begin, stop);
  // A machine busy enough can keep the test from its stop until the thread
  // has left its first period; such a try proves nothing, is killed and
  // made again in a fresh folder.
  constexpr int kTries = 5;
  std::optional<TempDir> folder;
  ProgramRun run;
  bool in_time = false;
  for (int attempt = 0; attempt < kTries && !in_time; ++attempt) {
    folder.emplace();
    const TempDir& dir = *folder;
    write_idle_states(dir, {thread});
    dir.write(state_name(thread), state_text(begin, begin, end));
    dir.write(results_name(thread), "");
    run = run_acting_on_progress(
        dir,
        [&](pid_t pid) {
          ASSERT_EQ(::kill(pid, SIGSTOP), 0);
          // Stopped once /proc says so: the file's size is then final.
          while (true) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string pid_field, command, state;
            stat >> pid_field >> command >> state;
            if (state == "T" || state == "t" || state.empty()) break;
            std::this_thread::yield();
          }
          in_time = std::filesystem::file_size(dir / results_name(thread)) + (size_t{256} << 10) <
                    stopped.size();
          ASSERT_EQ(::kill(pid, in_time ? SIGTERM : SIGKILL), 0);
          ASSERT_EQ(::kill(pid, SIGCONT), 0);
        },
        results_name(thread), header.size());
  }
  ASSERT_TRUE(in_time) << "the thread left its first period before the test could stop it, "
                       << kTries << " times";
  const TempDir& dir = *folder;
  EXPECT_EQ(run.exit_code, 128 + SIGTERM);
  EXPECT_EQ(run.err, interrupted("SIGTERM"));
  const std::string results = dir.read(results_name(thread));
  expect_same_text(results, stopped, results_name(thread));
  EXPECT_EQ(dir.read(state_name(thread)), state_text(begin, stop, end));
  EXPECT_EQ(dir.read(history_name(thread)),
            history_block(thread, begin, begin, end) + history_block(thread, begin, stop, end));
  std::vector<std::vector<std::string>> consoles = idle_consoles_but(
      thread, {"tread 3 started", " number of steps of calculation = -1",
               progress_line(begin, begin, end), progress_line(stop, begin, end)});
  for (int idle = 0; idle < kThreads; ++idle) {
    // An idle thread that had not begun when the signal came wrote nothing.
    if (idle != thread && !dir.exists(results_name(idle))) {
      consoles[static_cast<size_t>(idle)].clear();
    }
  }
  expect_console(run.out, consoles, false);

  const ProgramRun resumed = run_painter(dir.path());
  EXPECT_EQ(resumed.exit_code, 0);
  EXPECT_EQ(resumed.err, "");
  // What the resume appended to it.
  std::ifstream after(dir / results_name(thread), std::ios::binary);
  after.seekg(static_cast<std::streamoff>(stopped.size()));
  std::stringstream appended;
  appended << after.rdbuf();
  EXPECT_EQ(std::filesystem::file_size(dir / results_name(thread)),
            stopped.size() + appended.str().size());
  expect_same_text(appended.str(),
                   results_header(thread, begin, stop, end) + check_lines(stop, end) + kClosing,
                   results_name(thread));
}

// The consoles a stop must not wait on. Each row runs the calculator over
// the busy states with its console held in one way, stops it once the
// console shows a progress line and checks what every stop must leave: the exit status; state
// files that name positions their history logs hold; no results file or
// history log torn; and a resume that records every valid painting of each
// range exactly once. The program's end is awaited only while the console
// still holds it (a pty paused, a pipe unread); the deadline is a guard
// against a hang, not a measure of speed.
enum class Console {
  kPausedTerminal,     // a pty whose output is stopped (Ctrl-S), then SIGINT
  kPipeNobodyReads,    // a pipe the test stops reading, then SIGINT
  kClosedTerminal,     // the controlling pty closed: the kernel's SIGHUP and a shell's
  kReaderDiesOnCtrlC,  // painter | cat, SIGINT to the whole process group
  kHeadFive,           // painter | head -n 5
  kHeadFiveBoth,       // painter 2>&1 | head -n 5: standard error gone too
  kFailedSave,         // a state file that takes no save, then SIGINT
};

struct ConsoleStop {
  const char* name;
  Console console;
  int exit_code;
  // In the line on standard error; empty where standard error is gone with
  // the console.
  const char* signal_name;
};

void PrintTo(const ConsoleStop& row, std::ostream* out) { *out << row.name; }

constexpr int kUnsavedThread = 3;

// How a started program is placed.
struct Placement {
  int out = -1;              // standard output
  int err = -1;              // standard error
  int in = -1;               // standard input; /dev/null when -1
  bool own_session = false;  // a session of its own, `out` its controlling terminal
  pid_t group = -1;          // the process group to join; 0: one of its own
};

// Starts `argv` in `dir` as placed. The test's descriptors are all
// close-on-exec.
pid_t start_placed(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                   const Placement& placement) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) {
    // Here too, so that the group is there before the next child joins it,
    // whichever of the two runs first (as a shell does).
    if (pid > 0 && placement.group >= 0)
      ::setpgid(pid, placement.group == 0 ? pid : placement.group);
    return pid;
  }
  const int in = placement.in >= 0 ? placement.in : ::open("/dev/null", O_RDONLY);
  if (::chdir(dir.c_str()) != 0 || in < 0 || ::dup2(in, STDIN_FILENO) < 0 ||
      ::dup2(placement.out, STDOUT_FILENO) < 0 || ::dup2(placement.err, STDERR_FILENO) < 0) {
    ::_exit(127);
  }
  if (placement.own_session && (::setsid() < 0 || ::ioctl(STDOUT_FILENO, TIOCSCTTY, 0) != 0)) {
    ::_exit(127);
  }
  if (placement.group >= 0 && ::setpgid(0, placement.group) != 0) ::_exit(127);
  // The test may have SIGPIPE ignored; a shell's children start with the default.
  ::signal(SIGPIPE, SIG_DFL);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// Reads `fd` until `text` holds what `seen` looks for; false at the end of
// the input before that.
bool read_until(int fd, std::string& text, const std::function<bool(const std::string&)>& seen) {
  char chunk[65536];
  while (!seen(text)) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// Waits for `pid` to end, as long as `deadline` allows; false when it is
// still running then. Woken by the process's end (a pidfd), not a timer.
bool ends_before(pid_t pid, std::chrono::seconds deadline) {
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (ended < 0) {
    ADD_FAILURE() << "pidfd_open: " << std::strerror(errno);
    return false;
  }
  pollfd watched{ended, POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&watched, 1, static_cast<int>(deadline.count() * 1000))) < 0 &&
         errno == EINTR) {
  }
  ::close(ended);
  return ready > 0;
}

// The exit code of `pid`, or minus the signal that killed it.
int status_of(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class StopOnAnyConsole : public testing::TestWithParam<ConsoleStop> {};

TEST_P(StopOnAnyConsole, NeverWaitsOnItAndSavesEveryThread) {
  const ConsoleStop& row = GetParam();
  constexpr std::chrono::seconds kGuard{120};
  // The immutable flag needs a folder on disk: a memory file system may lack it.
  TempDir dir(row.console == Console::kFailedSave ? TempDir::Where::kDisk
                                                  : TempDir::Where::kMemory);
  write_starting_states(dir, kStopRanges);
  const std::vector<std::vector<std::int64_t>> valid = valid_shares();
  if (row.console == Console::kFailedSave &&
      !set_immutable(dir / state_name(kUnsavedThread), true)) {
    GTEST_SKIP() << "the file system under " << dir.path() << " has no immutable files";
  }
  const std::string err_file = dir.path().string() + ".stderr";
  const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(err, 0);
  const std::vector<std::string> painter{painter_executable()};
  auto progress = [](const std::string& console) {
    return console.find(kFirstProgress) != std::string::npos;
  };
  std::string console;
  int exit_code = -1;
  switch (row.console) {
    case Console::kPausedTerminal:
    case Console::kClosedTerminal: {
      Pty pty = open_pty();
      ASSERT_GE(pty.slave, 0) << "no pty: " << std::strerror(errno);
      const bool closed = row.console == Console::kClosedTerminal;
      const pid_t pid =
          start_placed(dir.path(), painter,
                       {.out = pty.slave, .err = closed ? pty.slave : err, .own_session = closed});
      EXPECT_TRUE(read_until(pty.master, console, progress));
      if (closed) {
        // The hang-up: a shell passes its SIGHUP on at once; once the stop
        // is under way (SIGINT back at its default), the terminal closes
        // and the kernel sends its own. (The other way round, the threads,
        // whose ranges take a fraction of a second, may end them while the
        // hang-up is on its way on a busy machine.)
        ::kill(pid, SIGHUP);
        while (catches(pid, SIGINT)) std::this_thread::yield();
        ::close(pty.slave);
        ::close(pty.master);
        EXPECT_TRUE(ends_before(pid, kGuard)) << "still running after the hang-up";
      } else {
        ASSERT_EQ(::tcflow(pty.slave, TCOOFF), 0) << std::strerror(errno);
        ASSERT_EQ(::kill(pid, SIGINT), 0);
        // Gone while its terminal still holds every byte it writes.
        EXPECT_TRUE(ends_before(pid, kGuard)) << "still running on a paused terminal";
        ::tcflow(pty.slave, TCOON);
        ::close(pty.slave);
        ::close(pty.master);
      }
      exit_code = status_of(pid);
      break;
    }
    case Console::kPipeNobodyReads:
    case Console::kFailedSave: {
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      const pid_t pid = start_placed(dir.path(), painter, {.out = ends[1], .err = err});
      ::close(ends[1]);
      EXPECT_TRUE(read_until(ends[0], console, progress));
      // Nobody reads on: the pipe fills and stays full. A thread that has
      // opened its results file goes on to its first save point, where the
      // stop finds it: it gets to save there (or fail to).
      if (row.console == Console::kFailedSave) {
        while (!dir.exists(results_name(kUnsavedThread))) std::this_thread::yield();
      }
      ASSERT_EQ(::kill(pid, SIGINT), 0);
      EXPECT_TRUE(ends_before(pid, kGuard)) << "still running on a full pipe";
      ::close(ends[0]);
      exit_code = status_of(pid);
      break;
    }
    case Console::kReaderDiesOnCtrlC:
    case Console::kHeadFive:
    case Console::kHeadFiveBoth: {
      const bool head = row.console != Console::kReaderDiesOnCtrlC;
      int into_reader[2];
      int from_reader[2];
      ASSERT_EQ(::pipe2(into_reader, O_CLOEXEC), 0);
      ASSERT_EQ(::pipe2(from_reader, O_CLOEXEC), 0);
      // One process group, as a shell makes of a pipeline.
      const pid_t pid =
          start_placed(dir.path(), painter,
                       {.out = into_reader[1],
                        .err = row.console == Console::kHeadFiveBoth ? into_reader[1] : err,
                        .group = 0});
      const pid_t reader =
          start_placed(dir.path(),
                       head ? std::vector<std::string>{"/usr/bin/head", "-n", "5"}
                            : std::vector<std::string>{"/bin/cat"},
                       {.out = from_reader[1], .err = err, .in = into_reader[0], .group = pid});
      ::close(into_reader[0]);
      ::close(into_reader[1]);
      ::close(from_reader[1]);
      if (head) {
        read_until(from_reader[0], console, [](const std::string&) { return false; });
        EXPECT_EQ(status_of(reader), 0);
        // head's five lines: the banner and the first thread's.
        EXPECT_TRUE(console.starts_with(
            "\nbegin painting cGrawitaHedra graph \n\npreparing 8 threads \ntread "))
            << console;
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 5) << console;
      } else {
        EXPECT_TRUE(read_until(from_reader[0], console, progress));
        ASSERT_EQ(::killpg(pid, SIGINT), 0);
        EXPECT_EQ(status_of(reader), -SIGINT);
      }
      ::close(from_reader[0]);
      exit_code = status_of(pid);
      break;
    }
  }
  ::close(err);
  const std::string err_text = [&] {
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  std::filesystem::remove(err_file);
  if (row.console == Console::kFailedSave) set_immutable(dir / state_name(kUnsavedThread), false);
  EXPECT_EQ(exit_code, row.exit_code);
  if (row.signal_name[0] != '\0') {
    const bool failed_save = row.console == Console::kFailedSave;
    const std::string failure = failed_save ? "painter: " + state_name(kUnsavedThread) +
                                                  ": cannot save: " + std::strerror(EPERM) + "\n"
                                            : "";
    const std::string line_head = failure + "painter: interrupted by " + row.signal_name + ": ";
    const std::string line_tail = "; start again in this folder to resume\n";
    const std::string saved =
        failed_save ? "the thread of " + state_name(kUnsavedThread) + " could not save its position"
                    : "every thread saved its position";
    EXPECT_TRUE(err_text.starts_with(line_head + saved) && err_text.ends_with(line_tail))
        << err_text;
    EXPECT_EQ(std::count(err_text.begin(), err_text.end(), '\n'), failed_save ? 2 : 1) << err_text;
  } else {
    EXPECT_EQ(err_text, "");  // standard error went where standard output did
  }

  // Each thread: stopped at a position its log holds, with the records below
  // it (the thread whose state file took no save: at its first one).
  std::vector<std::int64_t> stops;
  for (int thread = 0; thread < kThreads; ++thread) {
    stops.push_back(
        check_stopped_thread(dir, thread, valid[static_cast<size_t>(thread)],
                             row.console == Console::kFailedSave && thread == kUnsavedThread));
  }
  if (HasFailure()) return;
  expect_resume_completes(dir, stops, valid,
                          row.console == Console::kFailedSave ? kUnsavedThread : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, StopOnAnyConsole,
    testing::Values(
        ConsoleStop{"PausedTerminal", Console::kPausedTerminal, 128 + SIGINT, "SIGINT"},
        ConsoleStop{"PipeNobodyReads", Console::kPipeNobodyReads, 128 + SIGINT, "SIGINT"},
        ConsoleStop{"ClosedTerminal", Console::kClosedTerminal, 128 + SIGHUP, ""},
        ConsoleStop{"ReaderDiesOnCtrlC", Console::kReaderDiesOnCtrlC, 128 + SIGINT, "SIGINT"},
        ConsoleStop{"HeadFive", Console::kHeadFive, 128 + SIGPIPE,
                    "SIGPIPE (the console's reader is gone)"},
        ConsoleStop{"HeadFiveWithErrors", Console::kHeadFiveBoth, 128 + SIGPIPE, ""},
        ConsoleStop{"FailedSave", Console::kFailedSave, 1, "SIGINT"}),
    [](const testing::TestParamInfo<ConsoleStop>& info) { return std::string(info.param.name); });

// A thread whose state file takes no save (immutable), and which ended its
// short range before the stop, still holds its begin there: the stop line
// names it, as it names a thread whose save failed at the stop. The signal
// comes once that thread's results file is whole; the console is read all
// along, so another thread may end its range before the signal too. A try in
// which every other thread did proves nothing and is made again in a fresh
// folder.
TEST(StopOnSignal, NamesAThreadWhoseSaveFailedBeforeTheStop) {
  const int thread = kUnsavedThread;
  const std::int64_t begin = kStopRanges.begin_of(thread);
  const std::int64_t end = begin + kSaveDistance;
  const std::string state = state_text(begin, begin, end);
  const std::vector<std::int64_t> valid = valid_in_share(begin, end);
  const std::string results = solo_results(thread, begin, begin, end, valid);
  const std::vector<std::vector<std::int64_t>> shares = valid_shares();
  constexpr int kTries = 5;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // On disk: a memory file system may lack the immutable flag.
    TempDir dir(TempDir::Where::kDisk);
    write_starting_states(dir, kStopRanges);
    dir.write(state_name(thread), state);
    // There from the start, so that its growth can be watched.
    dir.write(results_name(thread), "");
    if (!set_immutable(dir / state_name(thread), true)) {
      GTEST_SKIP() << "the file system under " << dir.path() << " has no immutable files";
    }
    const ProgramRun run = run_acting_on_progress(
        dir, [](pid_t pid) { ASSERT_EQ(::kill(pid, SIGINT), 0); }, results_name(thread),
        results.size() - 1);
    set_immutable(dir / state_name(thread), false);
    std::set<int> ended;
    for (int other = 0; other < kThreads; ++other) {
      if (other != thread && dir.exists(results_name(other)) &&
          dir.read(results_name(other)).ends_with("\ncalculate_mthrded() ended \n")) {
        ended.insert(other);
      }
    }
    if (ended.size() == kThreads - 1) continue;

    EXPECT_EQ(run.exit_code, 1);
    expect_same_text(dir.read(results_name(thread)), results, results_name(thread));
    expect_same_text(dir.read(history_name(thread)), solo_history(thread, begin, begin, end),
                     history_name(thread));
    EXPECT_EQ(dir.read(state_name(thread)), state);
    std::vector<std::vector<std::string>> consoles;
    for (int other = 0; other < kThreads; ++other) {
      const auto at = static_cast<size_t>(other);
      if (other == thread) {
        consoles.push_back(solo_console(thread, begin, begin, end));
        continue;
      }
      std::vector<std::string> lines =
          solo_console(other, kStopRanges.begin_of(other), kStopRanges.begin_of(other),
                       kStopRanges.end_of(other));
      if (ended.contains(other)) {
        std::map<std::int64_t, int> expected;
        for (const std::int64_t index : shares[at]) expected[index] = 1;
        EXPECT_EQ(recorded(dir, other, true), expected) << results_name(other);
        EXPECT_EQ(
            dir.read(state_name(other)),
            state_text(kStopRanges.begin_of(other),
                       last_save_point(kStopRanges.begin_of(other), kStopRanges.end_of(other)),
                       kStopRanges.end_of(other)));
        consoles.push_back(lines);
        continue;
      }
      const std::int64_t stop = check_stopped_thread(dir, other, shares[at]);
      if (dir.exists(history_name(other))) {
        const auto last =
            std::find(lines.begin(), lines.end(),
                      progress_line(stop, kStopRanges.begin_of(other), kStopRanges.end_of(other)));
        ASSERT_NE(last, lines.end()) << "thread " << other << " stopped off its save points";
        lines.erase(last + 1, lines.end());
      } else {
        lines.clear();
      }
      consoles.push_back(lines);
    }
    if (HasFailure()) return;
    EXPECT_EQ(
        run.err,
        "painter: " + state_name(thread) + ": cannot save: " + std::strerror(EPERM) + "\n" +
            interrupted("SIGINT", expect_stopped_console(run.out, consoles), state_name(thread)));
    return;
  }
  FAIL() << "every other thread ended its range before the signal, " << kTries << " times";
}

// Whether every thread of the process `pid` sleeps (waits on something):
// none runs, none is in the middle of a disk write.
bool all_threads_wait(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return false;
    if (stat[name_end + 2] != 'S') return false;
    ++count;
  }
  return !ec && count > 1;
}

// The sizes of the run's history logs, to tell that nothing moves.
std::vector<std::uintmax_t> history_sizes(const TempDir& dir) {
  std::vector<std::uintmax_t> sizes;
  for (int thread = 0; thread < kThreads; ++thread) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(dir / history_name(thread), ec);
    sizes.push_back(ec ? 0 : size);
  }
  return sizes;
}

// A console that takes nothing more (a pipe nobody reads) holds the walk,
// but not what the walk has done: a thread whose wait lasts saves its
// position, so during the pause each state file comes to name the last
// block of its history log, durable. Once the console is read again, every
// line shows and the run ends as usual. The pause is known when every thread
// of the program waits and the logs stay as they are; the deadline is a
// guard against a hang.
TEST(PausedConsole, LeavesEveryStateAtItsLogsLastBlockAndShowsEverythingAfter) {
  TempDir dir;
  write_starting_states(dir, kStopRanges);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
  ::fcntl(ends[0], F_SETPIPE_SZ, kPipeBytes);
  std::string console;
  bool paused = false;
  RunEnvironment environment;
  environment.stdout_fd = ends[1];
  environment.niceness = 10;
  environment.while_running = [&](pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::vector<std::uintmax_t> sizes;
    while (!paused && std::chrono::steady_clock::now() < deadline) {
      // Looked at again at a slow pace, the program's threads going on meanwhile.
      ::poll(nullptr, 0, 20);
      if (!all_threads_wait(pid)) {
        sizes.clear();
        continue;
      }
      const std::vector<std::uintmax_t> now = history_sizes(dir);
      paused = now == sizes;
      sizes = now;
    }
    if (paused) {
      int working = 0;
      std::vector<std::string> expected;
      for (int thread = 0; thread < kThreads; ++thread) {
        std::int64_t position = kStopRanges.begin_of(thread);
        if (dir.exists(history_name(thread))) {
          const std::vector<std::int64_t> positions = checked_history_positions(dir, thread);
          if (positions.size() > 1) ++working;
          position = positions.empty() ? 0 : positions.back();
        }
        expected.push_back(
            state_text(kStopRanges.begin_of(thread), position, kStopRanges.end_of(thread)));
      }
      EXPECT_GT(working, 0) << "no thread walked before the console was full";
      // A thread saves once its wait lasts: the states are looked at until
      // they all name their logs' last blocks, or the deadline.
      const auto states_saved = [&] {
        for (int thread = 0; thread < kThreads; ++thread) {
          if (dir.read(state_name(thread)) != expected[static_cast<size_t>(thread)]) return false;
        }
        return true;
      };
      while (!states_saved() && std::chrono::steady_clock::now() < deadline) ::poll(nullptr, 0, 20);
      for (int thread = 0; thread < kThreads; ++thread) {
        EXPECT_EQ(dir.read(state_name(thread)), expected[static_cast<size_t>(thread)])
            << state_name(thread) << " during the pause";
      }
    }
    // The reader comes back.
    while (read_some(ends[0], console)) {
    }
  };
  const ProgramRun run = run_painter_in(dir.path(), environment);
  ::close(ends[0]);
  ASSERT_TRUE(paused) << "the run did not wait for its full console";
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::vector<std::int64_t>> valid = valid_shares();
  std::vector<std::vector<std::string>> consoles;
  for (int thread = 0; thread < kThreads; ++thread) {
    const auto at = static_cast<size_t>(thread);
    consoles.push_back(solo_console(thread, kStopRanges.begin_of(thread),
                                    kStopRanges.begin_of(thread), kStopRanges.end_of(thread)));
    std::map<std::int64_t, int> expected;
    for (const std::int64_t index : valid[at]) expected[index] = 1;
    EXPECT_EQ(recorded(dir, thread, true), expected) << results_name(thread);
    EXPECT_EQ(dir.read(state_name(thread)),
              state_text(kStopRanges.begin_of(thread),
                         last_save_point(kStopRanges.begin_of(thread), kStopRanges.end_of(thread)),
                         kStopRanges.end_of(thread)));
  }
  expect_console(console, consoles);
}

}  // namespace
