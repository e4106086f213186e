// The console's stop line on a terminal that both streams share: where the
// last text of standard output was cut inside a line, the line that follows
// on standard error starts on a line of its own.
#include "sys/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/pty.h"

namespace {

// What `fd` holds now, read without waiting for more.
std::string read_now(int fd) {
  std::string text;
  char chunk[4096];
  pollfd ready{fd, POLLIN, 0};
  while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

struct StopLineCase {
  const char* name;
  const char* output;    // the last text standard output took
  bool error_elsewhere;  // standard error goes to a pipe, not the terminal
  const char* expected;  // what the terminal shows
};

class ConsoleStopLine : public testing::TestWithParam<StopLineCase> {};

TEST_P(ConsoleStopLine, StartsOnALineOfItsOwn) {
  const StopLineCase& row = GetParam();
  Pty pty = open_pty();
  if (pty.slave < 0) GTEST_SKIP() << "no pty: " << std::strerror(errno);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  const int saved_out = ::dup(STDOUT_FILENO);
  const int saved_err = ::dup(STDERR_FILENO);
  ::dup2(pty.slave, STDOUT_FILENO);
  ::dup2(row.error_elsewhere ? pipe_ends[1] : pty.slave, STDERR_FILENO);
  TEST_forget_console_targets();
  clear_failures();
  console_write(row.output);
  console_write_error_line("painter: interrupted by SIGINT\n");
  ::dup2(saved_out, STDOUT_FILENO);
  ::dup2(saved_err, STDERR_FILENO);
  ::close(saved_out);
  ::close(saved_err);
  TEST_forget_console_targets();
  EXPECT_EQ(read_now(pty.master), row.expected);
  ::close(pipe_ends[1]);
  EXPECT_EQ(read_now(pipe_ends[0]),
            row.error_elsewhere ? "painter: interrupted by SIGINT\n" : std::string());
  ::close(pipe_ends[0]);
  ::close(pty.slave);
  ::close(pty.master);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleStopLine,
    testing::Values(StopLineCase{"CutLine", "1.21023 percent of work..", false,
                                 "1.21023 percent of work..\npainter: interrupted by SIGINT\n"},
                    StopLineCase{"WholeLine", "1.21023 percent of work\n", false,
                                 "1.21023 percent of work\npainter: interrupted by SIGINT\n"},
                    StopLineCase{"ErrorElsewhere", "1.21023 percent of work..", true,
                                 "1.21023 percent of work.."}),
    [](const testing::TestParamInfo<StopLineCase>& info) { return std::string(info.param.name); });

}  // namespace
