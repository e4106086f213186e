// The cost of the bytes alone: as many bytes as a complete run leaves behind
// (the history logs, the console, the results files), written by eight threads
// from a ready buffer in 1 MiB pieces, with nothing formatted or searched. No
// program that writes the same bytes through write() can beat it by much; the
// in-memory benchmark compares a complete run against it.
//
//   g++ -O2 -std=c++20 -pthread -o write_limit bench/write_limit.cpp
//   (cd EMPTY_DIR && ./write_limit > console.txt)      # bench/full-run does this
//
// Optional arguments, bytes in all: HISTORY CONSOLE RESULTS (default: what a
// complete run writes to each, as bench/full-run reports it). Each thread
// writes an eighth of each, the first one also what is left over.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
// What a complete run writes, measured with bench/full-run --memory.
constexpr long long kHistoryBytes = 4440263512;
constexpr long long kConsoleBytes = 2405889131;
constexpr long long kResultsBytes = 96744680;
constexpr std::size_t kPiece = std::size_t{1} << 20;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "write_limit: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Writes `bytes` bytes of `piece` over and over to `fd`.
void fill(int fd, long long bytes, const std::vector<char>& piece, const std::string& name) {
  while (bytes > 0) {
    const std::size_t size = bytes < static_cast<long long>(piece.size())
                                 ? static_cast<std::size_t>(bytes)
                                 : piece.size();
    const ssize_t written = write(fd, piece.data(), size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write " + name);
    }
    bytes -= written;
  }
}

void fill_file(const std::string& name, long long bytes, const std::vector<char>& piece) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) fail("cannot open " + name);
  fill(fd, bytes, piece, name);
  close(fd);
}

// Thread a's share of `bytes`.
long long share(int a, long long bytes) {
  return bytes / kThreads + (a == 0 ? bytes % kThreads : 0);
}

void write_thread(int a, long long history, long long console, long long results) {
  history = share(a, history);
  console = share(a, console);
  results = share(a, results);
  const std::vector<char> piece(kPiece, 'x');
  fill_file("log_ini" + std::to_string(a) + ".txt", history, piece);
  fill_file("results" + std::to_string(a + 1) + ".txt", results, piece);
  fill(STDOUT_FILENO, console, piece, "standard output");
}

}  // namespace

int main(int argc, char** argv) {
  const long long history = argc > 1 ? std::atoll(argv[1]) : kHistoryBytes;
  const long long console = argc > 2 ? std::atoll(argv[2]) : kConsoleBytes;
  const long long results = argc > 3 ? std::atoll(argv[3]) : kResultsBytes;
  std::vector<std::thread> threads;
  for (int a = 0; a < kThreads; ++a) {
    threads.emplace_back(write_thread, a, history, console, results);
  }
  for (std::thread& thread : threads) thread.join();
  return 0;
}
