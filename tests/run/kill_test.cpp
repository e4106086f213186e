// Kill torture: all eight threads run over ranges holding thousands of valid
// paintings, and the program is killed with SIGKILL at random moments, many
// times, each time started again on the files it left, then let finish.
//
// After every kill the files must be a state the program can resume from
// without loss: every line and history block whole and of a known shape,
// except for a torn tail at the very end of a file (which the next start
// cuts); every state file holding three integers at a position its history
// log recorded, with the record of every valid painting below it present. At
// the end every results file holds each valid painting of its thread's share
// at least once and nothing else.
//
// A kill comes on observed progress, not after a time: once the history logs
// have grown by a random number of bytes in [0, window) since the start. The
// window starts as a share of what the logs of a complete run hold and is
// then steered by the work the state files show saved, so that the kills
// spread over the whole calculation: it grows while the saved work lags
// behind an even share per kill, shrinks while it runs ahead, and halves
// when a run finishes before its kill. The test watches the folder
// (inotify) and the program (a pidfd), so it waits on the program's own
// writes and needs no core to itself: on a fast machine and a loaded one
// alike, beside other tests, the kills fall at the same points of the work.
// The random fractions come from a seeded generator; the seed is printed,
// and PAINTER_KILL_SEED=<seed> replays them (where in a write a kill lands
// still follows the machine).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_files.h"
#include "support/line_shape.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/thread_ranges.h"

namespace {

using namespace e2e;

constexpr int kThreads = 8;
// Together the threads cover 5 * 10^12 indices: about 15,000 valid paintings
// and 1.5 million saves, each history log written in about 30 chunks of 1 MB, so
// that most kills find files being written. A complete run takes 0.3 to 2 s
// in a release build, depending on the load, and about 5 s under the thread
// sanitizer.
constexpr ThreadRanges kTortureRanges{30000000000000, 5000000000000};
constexpr int kKills = 24;
// The first kill comes within the first 1/kWindowShare of the history that
// a complete run writes.
constexpr int kWindowShare = 12;

// The bytes of the history logs of a complete run: a block per save.
double complete_history_bytes() {
  double bytes = 0;
  for (int thread = 0; thread < kThreads; ++thread) {
    const std::int64_t begin = kTortureRanges.begin_of(thread);
    const std::int64_t end = kTortureRanges.end_of(thread);
    bytes += static_cast<double>(history_block(thread, begin, begin, end).size()) *
             static_cast<double>(iterations(begin, end) / kSaveEvery + 1);
  }
  return bytes;
}

// The bytes the history logs in `dir` hold now.
std::uintmax_t history_bytes(const TempDir& dir) {
  std::uintmax_t bytes = 0;
  for (int thread = 0; thread < kThreads; ++thread) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(dir / history_name(thread), ec);
    if (!ec) bytes += size;
  }
  return bytes;
}

// Starts the program in `dir` and kills it with SIGKILL once its history
// logs have grown by `growth` bytes, watching the folder's changes and the
// program's end; the status it ended with, by the kill or by itself.
int run_until_grown(const TempDir& dir, std::uintmax_t growth) {
  const int changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(changes, 0) << std::strerror(errno);
  EXPECT_GE(::inotify_add_watch(changes, dir.path().c_str(), IN_MODIFY), 0) << std::strerror(errno);
  const std::uintmax_t target = history_bytes(dir) + growth;
  const pid_t pid = start_painter(dir.path());
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  EXPECT_GE(ended, 0) << std::strerror(errno);
  while (history_bytes(dir) < target) {
    pollfd fds[2] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0) break;
    char events[4096];
    while (::read(changes, events, sizeof events) > 0) {
    }
  }
  // A run that ended by itself is not killed: the signal then finds a zombie.
  EXPECT_EQ(::kill(pid, SIGKILL), 0) << std::strerror(errno);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(ended);
  ::close(changes);
  return status;
}

std::uint64_t kill_seed() {
  if (const char* text = std::getenv("PAINTER_KILL_SEED")) return std::stoull(text);
  return std::random_device{}();
}

// The bytes of `file` from `offset` on (empty when absent or shorter). Read
// in one piece: the logs grow to tens of megabytes.
std::string read_from(const std::filesystem::path& file, size_t offset) {
  std::string text;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) > offset) {
    text.resize(static_cast<size_t>(info.st_size) - offset);
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n =
          ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(offset + got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  return text;
}

// The files of one thread, checked as they grow: each call reads only what
// was added since the call before (a start may cut a torn tail, never more).
class KilledThreadFiles {
 public:
  KilledThreadFiles(const TempDir& dir, int thread, const std::vector<std::int64_t>& valid)
      : dir_(dir),
        thread_(thread),
        begin_(kTortureRanges.begin_of(thread)),
        end_(kTortureRanges.end_of(thread)),
        valid_(valid),
        fixed_lines_{"",
                     "begin painting cGrawitaHedra graph ",
                     "preparing 8 threads ",
                     "tread " + std::to_string(thread + 1) + " started",
                     "begin/currpos " + std::to_string(begin_) +
                         " / * number of steps of calculation = " + std::to_string(end_),
                     "calculate_mthrded() ended "},
        block_lines_{
            "=====cutline========== thread #" + std::to_string(thread) + "======cutline========",
            "begin interval position",
            std::to_string(begin_),
            "current pos",
            "*",
            "end interval pos",
            std::to_string(end_)},
        block_head_(block_lines_[0] + "\n" + block_lines_[1] + "\n" + block_lines_[2] + "\n" +
                    block_lines_[3] + "\n"),
        block_tail_("\n" + block_lines_[5] + "\n" + block_lines_[6] + "\n") {}

  std::string initial_state() const {
    return std::to_string(begin_) + " " + std::to_string(begin_) + " " + std::to_string(end_);
  }

  // `finished`: after a complete run, when nothing may be torn.
  void check(bool finished) {
    check_history(finished);
    check_results(finished);
    check_state(finished);
  }

  const std::set<std::int64_t>& recorded() const { return recorded_; }
  // The share of the range below the state file's position.
  double done() const {
    return static_cast<double>(state_position_ - begin_) / static_cast<double>(end_ - begin_);
  }
  int torn_results() const { return static_cast<int>(torn_results_.size()); }
  int torn_history() const { return static_cast<int>(torn_history_.size()); }

 private:
  bool in_share(std::int64_t index) const {
    return index >= begin_ && index < end_ && (index - begin_) % kThreads == 0;
  }

  bool was_saved(std::int64_t position) const {
    if (position < begin_ || (position - begin_) % kSaveDistance != 0) return false;
    const size_t slot = static_cast<size_t>((position - begin_) / kSaveDistance);
    return slot < saved_.size() && saved_[slot];
  }

  void note_saved(std::int64_t position, const std::filesystem::path& file) {
    // Every run starts at the begin or at a saved position and saves every
    // kSaveDistance indices from there, so saves fall on one grid.
    ASSERT_TRUE(in_share(position) && (position - begin_) % kSaveDistance == 0)
        << file << ": saved position " << position << " is off its thread's save grid";
    const size_t slot = static_cast<size_t>((position - begin_) / kSaveDistance);
    if (slot >= saved_.size()) saved_.resize(slot + 1);
    saved_[slot] = true;
    last_saved_ = position;
  }

  // The length of the whole block at `at` as the program writes it, or 0.
  size_t whole_block(std::string_view text, size_t at, const std::filesystem::path& file) {
    const std::string_view rest = text.substr(at);
    if (!rest.starts_with(block_head_)) return 0;
    const char* digits = rest.data() + block_head_.size();
    std::int64_t position = 0;
    const auto [end, status] = std::from_chars(digits, rest.data() + rest.size(), position);
    if (status != std::errc() || end == digits) return 0;
    const std::string_view after = rest.substr(static_cast<size_t>(end - rest.data()));
    if (!after.starts_with(block_tail_)) return 0;
    note_saved(position, file);
    return static_cast<size_t>(end - rest.data()) + block_tail_.size();
  }

  void check_history(bool finished) {
    const std::filesystem::path file = dir_ / history_name(thread_);
    ASSERT_GE(std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0,
              history_checked_)
        << file << " lost whole blocks";
    const std::string text = read_from(file, history_checked_);
    size_t at = 0;
    while (true) {
      if (const size_t length = whole_block(text, at, file)) {
        at += length;
        continue;
      }
      // Not a whole block: line by line, the text must begin one.
      size_t line_start = at;
      int line = 0;
      for (; line < 7; ++line) {
        const size_t newline = text.find('\n', line_start);
        if (newline == std::string::npos) break;
        const std::string_view content(text.data() + line_start, newline - line_start);
        ASSERT_EQ(match_shape(content, block_lines_[static_cast<size_t>(line)]), ShapeMatch::kWhole)
            << file << ": line " << line + 1 << " of a block: " << content;
        line_start = newline + 1;
      }
      ASSERT_LT(line, 7) << file << ": a block of an unexpected form at byte "
                         << history_checked_ + at;
      const std::string_view rest(text.data() + line_start, text.size() - line_start);
      ASSERT_NE(match_shape(rest, block_lines_[static_cast<size_t>(line)]), ShapeMatch::kNone)
          << file << ": torn line " << line + 1 << " of a block: " << rest;
      if (at < text.size()) {
        EXPECT_FALSE(finished) << file << " ends in a torn block after a complete run";
        torn_history_.insert({history_checked_ + at, text.size() - at});
      }
      break;
    }
    history_checked_ += at;
  }

  void check_results(bool finished) {
    const std::filesystem::path file = dir_ / results_name(thread_);
    ASSERT_GE(std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0,
              results_checked_)
        << file << " lost whole lines";
    const std::string text = read_from(file, results_checked_);
    size_t at = 0;
    for (size_t newline; (newline = text.find('\n', at)) != std::string::npos; at = newline + 1) {
      const std::string_view line(text.data() + at, newline - at);
      ASSERT_NO_FATAL_FAILURE(check_line(line, file));
    }
    const std::string_view tail(text.data() + at, text.size() - at);
    std::int32_t number = 0;
    std::int64_t index = 0;
    if (parse_record(tail, &number, &index)) {
      // A whole record that its newline has not followed yet: kept by a start.
      ASSERT_NO_FATAL_FAILURE(check_line(tail, file));
    } else if (!tail.empty()) {
      const bool begins_known_line =
          is_record_prefix(tail) ||
          std::any_of(fixed_lines_.begin(), fixed_lines_.end(), [tail](const std::string& shape) {
            return match_shape(tail, shape) != ShapeMatch::kNone;
          });
      ASSERT_TRUE(begins_known_line) << file << ": torn last line: " << tail;
      EXPECT_FALSE(finished) << file << " ends in a torn line after a complete run";
      torn_results_.insert({results_checked_ + at, tail.size()});
    }
    if (finished) {
      EXPECT_TRUE(text.ends_with("\ncalculate_mthrded() ended \n")) << file;
    }
    results_checked_ += at;
  }

  void check_line(std::string_view line, const std::filesystem::path& file) {
    std::int32_t number = 0;
    std::int64_t index = 0;
    if (parse_record(line, &number, &index)) {
      ASSERT_TRUE(std::binary_search(valid_.begin(), valid_.end(), index))
          << file << ": record of " << index
          << ", not a valid painting of this thread's share: " << line;
      recorded_.insert(index);
      return;
    }
    const bool known =
        std::any_of(fixed_lines_.begin(), fixed_lines_.end(), [line](const std::string& shape) {
          return match_shape(line, shape) == ShapeMatch::kWhole;
        });
    ASSERT_TRUE(known) << file << ": unknown line: " << line;
    if (line.starts_with("begin/currpos")) {
      // A start from the initial state file or from a saved position.
      const std::string_view from = line.substr(line.find(" / ") + 3);
      const std::int64_t position = std::stoll(std::string(from.substr(0, from.find(' '))));
      EXPECT_TRUE(position == begin_ || was_saved(position))
          << file << ": a run started at " << position << ", a position never saved";
    }
  }

  void check_state(bool finished) {
    const std::string name = state_name(thread_);
    const std::string text = dir_.read(name);
    if (text == initial_state()) {
      EXPECT_FALSE(finished) << name << " never saved";
      state_position_ = begin_;
      return;
    }
    std::istringstream numbers(text);
    std::int64_t begin = 0, position = 0, end = 0;
    ASSERT_TRUE(numbers >> begin >> position >> end) << name << " holds: " << text;
    ASSERT_EQ(text, state_text(begin_, position, end_)) << name;
    ASSERT_TRUE(was_saved(position))
        << name << " is at " << position << ", which its history log never recorded";
    state_position_ = position;
    if (finished) {
      EXPECT_EQ(position, last_saved_) << name << " is not at the last save";
    }
    for (std::int64_t index : valid_) {
      if (index >= position) break;
      ASSERT_TRUE(recorded_.contains(index))
          << "the record of " << index << " is missing from " << results_name(thread_) << " while "
          << name << " is past it, at " << position;
    }
  }

  const TempDir& dir_;
  const int thread_;
  const std::int64_t begin_;
  const std::int64_t end_;
  const std::vector<std::int64_t>& valid_;
  const std::vector<std::string> fixed_lines_;
  const std::vector<std::string> block_lines_;
  // A whole block is head, position, tail.
  const std::string block_head_;
  const std::string block_tail_;
  size_t results_checked_ = 0;
  size_t history_checked_ = 0;
  std::vector<bool> saved_;  // by position on the save grid
  std::int64_t last_saved_ = 0;
  std::int64_t state_position_ = 0;
  std::set<std::int64_t> recorded_;
  // Torn tails seen, by offset and length (one may outlive several kills).
  std::set<std::pair<size_t, size_t>> torn_results_;
  std::set<std::pair<size_t, size_t>> torn_history_;
};

TEST(KillTorture, RandomKillsAndResumesLoseNothing) {
  const std::uint64_t seed = kill_seed();
  RecordProperty("seed", std::to_string(seed));
  std::cout << "kill torture seed " << seed << " (replay: PAINTER_KILL_SEED=" << seed << ")\n";
  SCOPED_TRACE("PAINTER_KILL_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  double window = complete_history_bytes() / kWindowShare;

  TempDir dir;
  // The valid indices of each thread's share.
  std::vector<std::vector<std::int64_t>> valid(kThreads);
  const std::vector<std::int64_t> all_valid =
      valid_between(kTortureRanges.base, kTortureRanges.base + kTortureRanges.width);
  for (std::int64_t index : all_valid) {
    valid[static_cast<size_t>((index - kTortureRanges.base) % kThreads)].push_back(index);
  }
  ASSERT_GE(all_valid.size(), 10000u);
  std::vector<KilledThreadFiles> files;
  files.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    files.emplace_back(dir, thread, valid[static_cast<size_t>(thread)]);
    dir.write(state_name(thread), files.back().initial_state());
  }

  int kills = 0;
  int finished_first = 0;
  std::vector<double> progress;  // the share of the work saved after each start
  for (int attempt = 0; kills < kKills; ++attempt) {
    ASSERT_LT(attempt, 4 * kKills) << "the runs keep finishing before the kill";
    SCOPED_TRACE("start " + std::to_string(attempt + 1) + ", after " + std::to_string(kills) +
                 " kills");
    const int status = run_until_grown(dir, static_cast<std::uintmax_t>(fraction(random) * window));
    if (HasFailure()) return;
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (killed) {
      ++kills;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      ++finished_first;
    }
    double done = 0;
    for (KilledThreadFiles& thread_files : files) {
      ASSERT_NO_FATAL_FAILURE(thread_files.check(false));
      done += thread_files.done() / kThreads;
    }
    if (HasFailure()) return;
    // Steer the window so that the saved work keeps up with an even share
    // per kill, without running ahead of it.
    const double target = 0.9 * kills / kKills;
    window = !killed ? window / 2 : done < target ? window * 6 / 5 : window * 4 / 5;
    progress.push_back(done);
  }

  const ProgramRun last = run_painter(dir.path());
  EXPECT_EQ(last.exit_code, 0);
  EXPECT_EQ(last.err, "");
  int torn_results = 0, torn_history = 0;
  std::set<std::string> expected_names;
  for (int thread = 0; thread < kThreads; ++thread) {
    torn_results += files[static_cast<size_t>(thread)].torn_results();
    torn_history += files[static_cast<size_t>(thread)].torn_history();
    // Everything again from the first byte, now that nothing may be torn.
    KilledThreadFiles whole(dir, thread, valid[static_cast<size_t>(thread)]);
    ASSERT_NO_FATAL_FAILURE(whole.check(true));
    // Every record is of the share (checked line by line); are all there?
    std::vector<std::int64_t> missing;
    for (std::int64_t index : valid[static_cast<size_t>(thread)]) {
      if (!whole.recorded().contains(index)) missing.push_back(index);
    }
    EXPECT_TRUE(missing.empty()) << results_name(thread) << " lacks " << missing.size()
                                 << " valid paintings of its share, the first "
                                 << (missing.empty() ? 0 : missing.front());
    expected_names.insert({results_name(thread), state_name(thread), history_name(thread)});
  }
  std::set<std::string> names;
  int temporaries_left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // A kill between the creation of a temporary state file and its rename
    // leaves it behind: the start of a state text of its thread, under a
    // name of its own that nothing reads.
    const int thread = name.size() == std::string("current0.ini.tmp-abcdef").size() &&
                               name.starts_with("current") &&
                               name.substr(8).starts_with(".ini.tmp-")
                           ? name[7] - '0'
                           : -1;
    if (thread >= 0 && thread < kThreads) {
      const std::string shape = std::to_string(kTortureRanges.begin_of(thread)) + "\n*\n" +
                                std::to_string(kTortureRanges.end_of(thread)) + "\n";
      EXPECT_NE(match_shape(dir.read(name), shape), ShapeMatch::kNone)
          << name << ": " << dir.read(name);
      ++temporaries_left;
      continue;
    }
    names.insert(name);
  }
  EXPECT_EQ(names, expected_names);
  RecordProperty("temporary_state_files_left", temporaries_left);
  RecordProperty("kills", kills);
  RecordProperty("runs_finished_before_their_kill", finished_first);
  RecordProperty("torn_results_tails_seen", torn_results);
  RecordProperty("torn_history_tails_seen", torn_history);
  std::cout << kills << " kills (" << finished_first
            << " runs finished first), torn tails seen: " << torn_results << " in results files, "
            << torn_history << " in history logs; " << all_valid.size()
            << " valid paintings\nwork saved after each start:";
  for (double done : progress) std::cout << " " << static_cast<int>(done * 100) << "%";
  std::cout << "\n";
}

}  // namespace
