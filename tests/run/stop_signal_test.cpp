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
#include <sys/stat.h>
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
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/expected_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

// Thread a walks [kBase + a, kBase + a + kWidth): 16,000 save points each,
// far more than a thread can pass while its console is full.
constexpr std::int64_t kBase = 32000000000000;
constexpr std::int64_t kWidth = 16000 * kSaveDistance;
// The least a pipe holds.
constexpr int kPipeBytes = 4096;
const std::string kFirstProgress = "\ncalculation  step  #";

std::string interrupted(const std::string& signal_name) {
  return "painter: interrupted by " + signal_name +
         ": every thread saved its position; start again in this folder to resume\n";
}

std::int64_t begin_of(int thread) { return kBase + thread; }
std::int64_t end_of(int thread) { return kBase + thread + kWidth; }

void write_busy_states(const TempDir& dir) {
  for (int thread = 0; thread < kThreads; ++thread) {
    dir.write(state_name(thread), state_text(begin_of(thread), begin_of(thread), end_of(thread)));
  }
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

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The positions of the whole history blocks of `thread`, in order; fails on
// anything else in the log, a torn block too.
std::vector<std::int64_t> history_positions(const TempDir& dir, int thread) {
  const std::string text = dir.read(history_name(thread));
  const std::vector<std::string> lines = lines_of(text);
  std::vector<std::int64_t> positions;
  EXPECT_TRUE(text.ends_with('\n')) << history_name(thread) << " ends torn";
  EXPECT_EQ(lines.size() % 7, 0u) << history_name(thread) << " ends in a torn block";
  for (size_t at = 0; at + 7 <= lines.size(); at += 7)
    positions.push_back(std::stoll(lines[at + 4]));
  std::string expected;
  for (const std::int64_t position : positions) {
    expected += history_block(thread, begin_of(thread), position, end_of(thread));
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
// thread that had not begun when the signal came touched nothing.
std::int64_t check_stopped_thread(const TempDir& dir, int thread,
                                  const std::vector<std::int64_t>& valid) {
  if (!dir.exists(history_name(thread))) {
    EXPECT_FALSE(dir.exists(results_name(thread)));
    EXPECT_EQ(dir.read(state_name(thread)),
              state_text(begin_of(thread), begin_of(thread), end_of(thread)));
    return begin_of(thread);
  }
  const std::vector<std::int64_t> positions = history_positions(dir, thread);
  if (positions.empty()) {
    ADD_FAILURE() << history_name(thread) << " is empty";
    return 0;
  }
  const std::int64_t stop = positions.back();
  EXPECT_LT(stop, end_of(thread)) << "thread " << thread << " was not stopped";
  EXPECT_EQ(dir.read(state_name(thread)), state_text(begin_of(thread), stop, end_of(thread)));
  const std::map<std::int64_t, int> records = recorded(dir, thread, false);
  std::map<std::int64_t, int> expected;
  for (const std::int64_t index : valid) {
    if (index < stop) expected[index] = 1;
  }
  EXPECT_EQ(records, expected) << results_name(thread) << ", stopped before " << stop;
  return stop;
}

// The valid paintings of each thread's share.
std::vector<std::vector<std::int64_t>> valid_shares() {
  std::vector<std::vector<std::int64_t>> valid;
  for (int thread = 0; thread < kThreads; ++thread) {
    valid.push_back(valid_in_share(begin_of(thread), end_of(thread)));
  }
  return valid;
}

// A resume after a stop ends every range with each valid painting recorded
// exactly once, from the saved positions on.
void expect_resume_completes(const TempDir& dir, const std::vector<std::int64_t>& stops,
                             const std::vector<std::vector<std::int64_t>>& valid) {
  const ProgramRun resumed = run_painter(dir.path());
  EXPECT_EQ(resumed.exit_code, 0);
  EXPECT_EQ(resumed.err, "");
  std::vector<std::vector<std::string>> consoles;
  for (int thread = 0; thread < kThreads; ++thread) {
    const auto at = static_cast<size_t>(thread);
    consoles.push_back(solo_console(thread, begin_of(thread), stops[at], end_of(thread)));
    std::map<std::int64_t, int> once;
    for (const std::int64_t index : valid[at]) once[index] = 1;
    EXPECT_EQ(recorded(dir, thread, true), once) << results_name(thread) << " after the resume";
    EXPECT_EQ(
        dir.read(state_name(thread)),
        state_text(begin_of(thread), last_save_point(stops[at], end_of(thread)), end_of(thread)));
  }
  expect_console(resumed.out, consoles);
}

struct StopSignal {
  int number;
  const char* name;
};

void PrintTo(const StopSignal& row, std::ostream* out) { *out << row.name; }

class StopOnSignal : public testing::TestWithParam<StopSignal> {};

// Every thread stops in the middle of its range at a position its log
// recorded, with exactly the records below it; the exit code and the one
// line on standard error say so; the resume then finishes the work without
// recording any painting twice.
TEST_P(StopOnSignal, SavesEveryThreadAndTheResumeChecksNothingTwice) {
  const StopSignal& row = GetParam();
  TempDir dir;
  write_busy_states(dir);
  const std::vector<std::vector<std::int64_t>> valid = valid_shares();
  const ProgramRun run =
      run_acting_on_progress(dir, [&row](pid_t pid) { ASSERT_EQ(::kill(pid, row.number), 0); });
  EXPECT_EQ(run.exit_code, 128 + row.number);
  EXPECT_EQ(run.err, interrupted(row.name));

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
        solo_console(thread, begin_of(thread), begin_of(thread), end_of(thread));
    const auto last = std::find(lines.begin(), lines.end(),
                                progress_line(stop, begin_of(thread), end_of(thread)));
    ASSERT_NE(last, lines.end()) << "thread " << thread << " stopped off its save points, at "
                                 << stop;
    lines.erase(last + 1, lines.end());
    consoles.push_back(lines);
  }
  if (HasFailure()) return;
  expect_console(run.out, consoles, false);
  expect_resume_completes(dir, stops, valid);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopOnSignal,
                         testing::Values(StopSignal{SIGINT, "SIGINT"},
                                         StopSignal{SIGTERM, "SIGTERM"},
                                         StopSignal{SIGHUP, "SIGHUP"}),
                         [](const testing::TestParamInfo<StopSignal>& info) {
                           return std::string(info.param.name);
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

// A second Ctrl-C while the threads are still stopping (they wait for the
// console) ends the process at once, as a kill does, and the folder is as
// resumable as after a kill: the resume records every valid painting.
TEST(StopOnSignal, SecondSignalDuringTheStopEndsTheProcessAtOnce) {
  TempDir dir;
  write_busy_states(dir);
  const ProgramRun run = run_acting_on_progress(dir, [](pid_t pid) {
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    // Two SIGINTs pending at once would be one: the second goes once the
    // first has been taken, which puts its default action back.
    while (catches(pid, SIGINT)) std::this_thread::yield();
    ASSERT_EQ(::kill(pid, SIGINT), 0);
  });
  EXPECT_EQ(run.killed_by, SIGINT);
  EXPECT_EQ(run.err, "");

  const std::vector<std::vector<std::int64_t>> valid = valid_shares();
  const ProgramRun resumed = run_painter(dir.path());
  EXPECT_EQ(resumed.exit_code, 0);
  EXPECT_EQ(resumed.err, "");
  for (int thread = 0; thread < kThreads; ++thread) {
    const std::map<std::int64_t, int> records = recorded(dir, thread, true);
    for (const std::int64_t index : valid[static_cast<size_t>(thread)]) {
      EXPECT_TRUE(records.contains(index)) << results_name(thread) << " lacks " << index;
    }
    EXPECT_LE(records.size(), valid[static_cast<size_t>(thread)].size()) << results_name(thread);
  }
}

// A signal that nohup or a shell script's `&` set to be ignored stays
// ignored: the run goes on to its end.
TEST(StopOnSignal, SignalIgnoredAtStartStaysIgnored) {
  TempDir dir;
  write_busy_states(dir);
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
    consoles.push_back(solo_console(thread, begin_of(thread), begin_of(thread), end_of(thread)));
  }
  expect_console(run.out, consoles);
}

// A signal that is already there when the program starts (left pending and
// blocked by the parent, as here: the test blocks it before starting the
// program and sends it at once) is taken as soon as the handlers are in
// place, before the run begins: nothing is printed and not a byte of the
// folder changes; the next start is an ordinary first run.
TEST(StopOnSignal, SignalBeforeTheThreadsStartChangesNothing) {
  const int thread = 5;
  const std::int64_t begin = kBase + thread;
  const std::int64_t end = begin + 3 * kSaveDistance;
  TempDir dir;
  write_idle_states(dir, {thread});
  dir.write(state_name(thread), state_text(begin, begin, end));
  const std::map<std::string, std::string> before = folder_files(dir);

  sigset_t term;
  sigset_t mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &mask), 0);
  const std::string out_file = dir.path().string() + ".stdout";
  const std::string err_file = dir.path().string() + ".stderr";
  const pid_t pid = start_painter(dir.path(), out_file, err_file);
  const int sent = ::kill(pid, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &mask, nullptr), 0);
  ASSERT_EQ(sent, 0);
  EXPECT_EQ(wait_painter(pid), 128 + SIGTERM);
  std::ifstream out(out_file);
  std::ifstream err(err_file);
  std::stringstream out_text, err_text;
  out_text << out.rdbuf();
  err_text << err.rdbuf();
  std::filesystem::remove(out_file);
  std::filesystem::remove(err_file);
  EXPECT_EQ(out_text.str(), "");
  EXPECT_EQ(err_text.str(), interrupted("SIGTERM"));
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
  TempDir dir;
  write_idle_states(dir, {thread});
  dir.write(state_name(thread), state_text(begin, begin, end));
  dir.write(results_name(thread), "");
  const std::string header = results_header(thread, begin, begin, end);
  const std::string stopped = header + check_lines(begin, stop);
  const ProgramRun run = run_acting_on_progress(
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
        EXPECT_LT(std::filesystem::file_size(dir / results_name(thread)) + (size_t{256} << 10),
                  stopped.size())
            << "the thread left its first period before the test could stop it";
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
      },
      results_name(thread), header.size());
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

}  // namespace
