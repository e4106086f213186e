// A thread does not wait for a console that another thread is writing to: it
// keeps its progress lines and walks on. Lines kept that way belong to save
// points already written, so they must reach the console even when the
// thread then stops on a failed results file.
#include "enumerate/calculate_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "enumerate/stop_request.h"
#include "model/painter.h"
#include "support/read_back.h"
#include "support/temp_dir.h"
#include "sys/console.h"

namespace {

// Standard output sent into a pipe until restored. Nothing may be checked
// meanwhile: the test framework prints its failures there.
class ConsolePipe {
 public:
  ConsolePipe() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    read_end_ = ends[0];
    saved_stdout_ = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    TEST_forget_console_targets();
  }
  ~ConsolePipe() {
    restore();
    ::close(read_end_);
  }

  // Reads everything until the write end is closed (see restore).
  std::string read_all() {
    std::string text;
    char chunk[65536];
    for (ssize_t n; (n = ::read(read_end_, chunk, sizeof chunk)) != 0;) {
      if (n > 0) text.append(chunk, static_cast<size_t>(n));
    }
    return text;
  }

  // Gives standard output back, which closes the pipe's write end.
  void restore() {
    if (saved_stdout_ < 0) return;
    ::dup2(saved_stdout_, STDOUT_FILENO);
    ::close(saved_stdout_);
    saved_stdout_ = -1;
    // The console's own description of the pipe holds its write end too.
    TEST_forget_console_targets();
  }

 private:
  int read_end_ = -1;
  int saved_stdout_ = -1;
};

// The positions of the progress lines in console text, in order.
std::vector<std::int64_t> line_positions(const std::string& console) {
  std::vector<std::int64_t> positions;
  const std::string step = "calculation  step  #";
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(step)) positions.push_back(std::stoll(line.substr(step.size())));
  }
  return positions;
}

TEST(BusyConsole, LinesKeptForABusyConsoleReachItWhenTheThreadStops) {
  clear_failures();
  TempDir folder;
  WorkingDirectory inside(folder.path());
  // The one-by-one walk: a flush at every save point, some tens of them a
  // second (far fewer lines than a thread keeps), and no valid painting.
  constexpr int kThread = 3;
  folder.write("current3.ini", "3 3 800000000003\n");
  ConsolePipe console;
  cPainter painter;
  painter.init_graph();
  std::thread walk([&painter] {
    calculate_thread(&painter, kThread, 8, WalkSettings{50000, false, kFlushBytes});
  });

  // Another writer holds the console, its text far larger than the pipe
  // nobody reads, while the thread passes some more save points.
  auto blocks = [&] { return history_positions(folder.read("log_ini3.txt")).size(); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (blocks() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::thread blocker([] { console_write(std::string(size_t{1} << 20, '-') + "\n"); });
  while (console_try_write_progress("")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const size_t before = blocks();
  while (blocks() < before + 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool walked_on = blocks() >= before + 3;

  // The thread stops at its next checkpoint, at most a second away: it
  // reports the failure, then writes its kept lines, which wait for the
  // console like any other text. The console is read only from then on.
  const bool deleted = ::unlink("results4.txt") == 0;
  while (!failure_reported() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool stopped = failure_reported();
  std::string text;
  std::thread reader([&] { text = console.read_all(); });
  walk.join();
  blocker.join();
  console.restore();
  reader.join();
  clear_failures();
  // Checked only now: a failure is printed on standard output.
  EXPECT_TRUE(walked_on) << "the walk waited for the busy console";
  ASSERT_TRUE(deleted);
  EXPECT_TRUE(stopped) << "the thread went on after its results file was deleted";

  // Every save point whose history block was written before the flush that
  // failed has its line; the failing flush's own line goes unprinted.
  const std::vector<std::int64_t> saved = history_positions(folder.read("log_ini3.txt"));
  ASSERT_GE(saved.size(), before + 3);
  const std::vector<std::int64_t> printed = line_positions(text);
  EXPECT_EQ(printed, std::vector<std::int64_t>(saved.begin(), saved.end() - 1));
}

// A thread that finds a stop asked for before it begins leaves its files as
// they are (a resume then starts from its state file as it stands): it
// neither reads nor writes anything.
TEST(StopRequest, ThreadAskedToStopBeforeItBeginsTouchesNothing) {
  clear_failures();
  TempDir folder;
  WorkingDirectory inside(folder.path());
  folder.write("current3.ini", "not a state file");
  ConsolePipe console;
  cPainter painter;
  painter.init_graph();
  request_stop(SIGTERM);
  const ThreadEnd end = calculate_thread(&painter, 3, 8);
  clear_stop_request();
  console.restore();
  const std::string text = console.read_all();
  const bool failed = failure_reported();
  clear_failures();
  EXPECT_EQ(end, ThreadEnd::kStopped);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(failed) << "the state file was read";
  EXPECT_EQ(folder.read("current3.ini"), "not a state file");
  EXPECT_FALSE(folder.exists("results4.txt"));
  EXPECT_FALSE(folder.exists("log_ini3.txt"));
}

}  // namespace
