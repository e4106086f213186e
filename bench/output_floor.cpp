// The output floor of a complete run: the bytes that a fresh complete run must
// leave behind besides its records (every progress line on standard output,
// every history block, the final state files), formatted as the program
// formats them and written in 1 MiB pieces by eight threads, with no walk and
// no search. A complete run writes at least these bytes, so its time over this
// program's time, measured side by side on the same machine and disk, shows
// how far the run is from the cost of its output. The records (about 97 MB,
// 1.4 % of the bytes) are left out: they cannot be had without the search.
//
//   g++ -O2 -std=c++20 -pthread -o output_floor bench/output_floor.cpp
//   (cd EMPTY_DIR && ./output_floor > console.txt)     # bench/full-run does this
//
//   output_floor [--durable] [SAVE_POINTS]
//
// SAVE_POINTS: save points per thread (default: a complete run's).
// --durable: each thread ends with an fdatasync of its history log, so the
// floor includes putting the logs on the disk, as a run that survives a power
// failure must (its results files too, which this program does not write):
// the durable floor.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
// 6^18: the end of every thread's range.
constexpr std::int64_t kEnd = 101559956668416;
// A thread saves every 3,200,000 of its iterations, 8 indices apart.
constexpr std::int64_t kSaveStep = std::int64_t{3200000} * kThreads;
// ceil(6^18 / 8 / 3,200,000): the save points of each thread in a complete run.
constexpr long kCompleteSavePoints = 3967186;
// A buffer is written out once it holds this much.
constexpr std::size_t kPiece = std::size_t{1} << 20;
// More than the longest text one save point adds to a buffer.
constexpr std::size_t kSlack = 256;

std::mutex console_mutex;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "output_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void write_all(int fd, const char* bytes, std::size_t size, const std::string& name) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write " + name);
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Text put together in place, written out in pieces of about kPiece bytes.
class Piece {
 public:
  Piece() : bytes_(kPiece + kSlack), end_(bytes_.data()) {}

  Piece& operator<<(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
    return *this;
  }
  Piece& operator<<(std::int64_t number) {
    end_ = std::to_chars(end_, end_ + 24, number).ptr;
    return *this;
  }
  // As a stream prints a double by default: six significant digits.
  Piece& operator<<(double figure) {
    end_ = std::to_chars(end_, end_ + 32, figure, std::chars_format::general, 6).ptr;
    return *this;
  }

  bool full() const { return size() >= kPiece; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - bytes_.data()); }
  void write_to(int fd, const std::string& name) {
    write_all(fd, bytes_.data(), size(), name);
    end_ = bytes_.data();
  }

 private:
  std::vector<char> bytes_;
  char* end_;
};

int open_file(const std::string& name, int flags) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | flags, 0644);
  if (fd < 0) fail("cannot open " + name);
  return fd;
}

// Thread `a`'s save points from its first index on: the progress line, the
// history block and, at each write, the state file. With `durable`, the
// history log is synced at the end.
void save_points_of_thread(int a, long save_points, bool durable) {
  const std::string history_name = "log_ini" + std::to_string(a) + ".txt";
  const std::string state_name = "current" + std::to_string(a) + ".ini";
  const int history_fd = open_file(history_name, O_APPEND);
  const int state_fd = open_file(state_name, O_TRUNC);
  const std::int64_t begin = a;
  const double span = static_cast<double>(kEnd - begin);
  Piece history;
  Piece console;
  std::int64_t index = begin;
  for (long point = 0; point < save_points; ++point, index += kSaveStep) {
    console << "calculation  step  #" << index << " passed.. it is "
            << 100.0 * static_cast<double>(index - begin) / span << " percent of work..\n";
    history << "=====cutline========== thread #" << std::int64_t{a}
            << "======cutline========\nbegin interval position\n"
            << begin << "\ncurrent pos\n"
            << index << "\nend interval pos\n"
            << kEnd << "\n";
    if (history.full() || console.full() || point + 1 == save_points) {
      history.write_to(history_fd, history_name);
      const std::string state =
          std::to_string(begin) + "\n" + std::to_string(index) + "\n" + std::to_string(kEnd) + "\n";
      if (pwrite(state_fd, state.data(), state.size(), 0) < 0) fail("cannot write " + state_name);
      const std::lock_guard<std::mutex> lock(console_mutex);
      console.write_to(STDOUT_FILENO, "standard output");
    }
  }
  if (durable && fdatasync(history_fd) != 0) fail("cannot sync " + history_name);
  close(history_fd);
  close(state_fd);
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool durable = arg < argc && std::string_view(argv[arg]) == "--durable";
  if (durable) ++arg;
  const long save_points = arg < argc ? std::atol(argv[arg]) : kCompleteSavePoints;
  std::vector<std::thread> threads;
  for (int a = 0; a < kThreads; ++a) {
    threads.emplace_back(save_points_of_thread, a, save_points, durable);
  }
  for (std::thread& thread : threads) thread.join();
  return 0;
}
