// The walk that jumps between valid paintings must leave exactly the files
// the one-by-one walk leaves, and number the checks the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "enumerate/calculate_thread.h"
#include "enumerate/combination_check.h"
#include "enumerate/results_promise.h"
#include "enumerate/valid_search.h"
#include "support/expected_files.h"
#include "support/temp_dir.h"
#include "sys/console.h"

namespace {

// The number of paintings, 6^18: no state file names a position or an end
// beyond it.
constexpr std::int64_t kPeriod = 101559956668416;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// The first and the last valid painting.
constexpr std::int64_t kFirstValid = 4060219978160;
constexpr std::int64_t kLastValid = 97499736690255;

struct Window {
  int thread;
  int stride;
  std::int64_t begin;
  std::int64_t current;
  std::int64_t end;
  std::int64_t save_period;
  size_t flush_bytes;
  std::int32_t counter_start;
};

std::string describe(const Window& w) {
  std::ostringstream text;
  text << "thread " << w.thread << " stride " << w.stride << " state " << w.begin << " "
       << w.current << " " << w.end << " save period " << w.save_period << " flush "
       << w.flush_bytes << " counter " << w.counter_start;
  return text.str();
}

struct WalkFiles {
  std::string results;
  std::string history;
  std::string state;
  std::int32_t counter = 0;
};

WalkFiles walk(const Window& w, bool skip_invalid) {
  TempDir folder;
  folder.write("current" + std::to_string(w.thread) + ".ini", std::to_string(w.begin) + "\n" +
                                                                  std::to_string(w.current) + "\n" +
                                                                  std::to_string(w.end) + "\n");
  {
    WorkingDirectory inside(folder.path());
    cPainter painter;
    painter.init_graph();
    combination_count = w.counter_start;
    calculate_thread(&painter, w.thread, w.stride,
                     WalkSettings{w.save_period, skip_invalid, w.flush_bytes});
  }
  return WalkFiles{folder.read("results" + std::to_string(w.thread + 1) + ".txt"),
                   folder.read("log_ini" + std::to_string(w.thread) + ".txt"),
                   folder.read("current" + std::to_string(w.thread) + ".ini"),
                   combination_count.load()};
}

// Runs both walks over `w`; returns the results file they leave.
std::string expect_same_files(const Window& w) {
  const WalkFiles one_by_one = walk(w, false);
  const WalkFiles skipping = walk(w, true);
  EXPECT_EQ(skipping.results, one_by_one.results);
  EXPECT_EQ(skipping.history, one_by_one.history);
  EXPECT_EQ(skipping.state, one_by_one.state);
  EXPECT_EQ(skipping.counter, one_by_one.counter);
  return one_by_one.results;
}

size_t record_count(const std::string& results) {
  size_t count = 0;
  for (size_t at = results.find(") NOT ALL"); at != std::string::npos;
       at = results.find(") NOT ALL", at + 1)) {
    ++count;
  }
  return count;
}

// A state file promises the records of its walk from its begin up to its
// position, and these walks start without a results file: the lowest begin
// whose promise holds there lies just past the last valid painting of the
// walk below `current`; nullopt where there is none, and any begin holds.
std::optional<std::int64_t> lowest_begin_kept(ValidSearch& search, std::int64_t current,
                                              int stride) {
  const std::int64_t first = ((current % stride) + stride) % stride;
  if (first >= current) return std::nullopt;
  const std::optional<std::int64_t> last = last_valid_of_walk(search, first, current, stride);
  if (!last) return std::nullopt;
  return *last + 1;
}

// Windows of about `checks` iterations of the kinds that could go wrong.
std::vector<Window> random_windows(std::mt19937_64& random, int count, std::int64_t checks) {
  cPainter painter;
  painter.init_graph();
  ValidSearch search(painter);
  auto pick = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  std::vector<Window> windows;
  for (int i = 0; i < count; ++i) {
    Window w{};
    w.thread = static_cast<int>(pick(0, 7));
    w.stride = static_cast<int>(pick(0, 3) == 0 ? pick(1, 13) : 8);
    w.save_period = std::vector<std::int64_t>{1, 7, 1000, 3200000}[static_cast<size_t>(pick(0, 3))];
    w.flush_bytes = pick(0, 1) ? 1 : kFlushBytes;
    w.counter_start = static_cast<std::int32_t>(
        pick(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    // Every save point of the one-by-one walk reaches the disk: keep those
    // windows short where saves are frequent.
    const std::int64_t span = pick(1, w.save_period < 1000 ? checks / 30 : checks) * w.stride;
    switch (i % 6) {
      case 0:  // dense: just before a valid painting
      case 1: {
        const std::int64_t valid = *search.next_valid(pick(0, kLastValid));
        w.current = valid - pick(0, span);
        break;
      }
      case 2:  // anywhere: mostly no valid painting at all
        w.current = pick(0, kPeriod - 1);
        break;
      case 3:  // around the first or the last valid painting
        w.current = (pick(0, 1) ? kFirstValid : kLastValid) - pick(0, span);
        break;
      case 4:  // up to the end of the paintings
        w.current = kPeriod - span - pick(0, 3) * w.stride;
        break;
      case 5:  // starting below zero
        w.current = -pick(1, std::min<std::int64_t>(span, 20000));
        break;
    }
    // Far below the position or close to it, but never below a valid
    // painting that the state file would promise to the empty folder.
    const std::optional<std::int64_t> lowest = lowest_begin_kept(search, w.current, w.stride);
    w.begin = pick(0, 1) ? lowest.value_or(w.thread)
                         : std::max(lowest.value_or(kMin), w.current - pick(0, 100));
    w.end = std::min(w.current + span, kPeriod);
    windows.push_back(w);
  }
  return windows;
}

}  // namespace

TEST(WalkEquivalenceTest, SkippingWalkLeavesTheFilesOfTheOneByOneWalk) {
  std::random_device device;
  const std::uint64_t seed = std::getenv("PAINTER_WALK_SEED")
                                 ? std::strtoull(std::getenv("PAINTER_WALK_SEED"), nullptr, 10)
                                 : device();
  RecordProperty("seed", std::to_string(seed));
  std::mt19937_64 random(seed);
  size_t records = 0;
  for (const Window& w : random_windows(random, 36, 60000)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + describe(w));
    records += record_count(expect_same_files(w));
  }
  // The windows must have held valid paintings for the comparison to mean much.
  EXPECT_GT(records, 0u);
  EXPECT_FALSE(failure_reported());
}

TEST(WalkEquivalenceTest, FixedWindowsAtTheEdges) {
  const Window windows[] = {
      // The window's only valid painting is its last index.
      {0, 8, 0, kFirstValid - 8 * 999, kFirstValid + 1, 1000, kFlushBytes, 0},
      // From below zero into the first indices.
      {3, 8, 3, -8003, 8 * 40, 1000, kFlushBytes, 0},
      // Ends exactly at 6^18, the largest end of a range: its last index is
      // the last painting.
      {7, 8, kLastValid + 1, kPeriod - 1 - 8 * 500, kPeriod, 64, 1, 0},
      // The counter wraps inside the window.
      {0, 8, 0, kFirstValid - 8 * 5, kFirstValid + 8 * 100, 3200000, kFlushBytes,
       std::numeric_limits<std::int32_t>::max() - 2},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(describe(w));
    expect_same_files(w);
  }
}

TEST(WalkEquivalenceTest, WindowsWideEnoughToListTheirShare) {
  // A walk over at least an eighth of the period looks its share up in the
  // list of all valid paintings. With a stride of 6^11 the one-by-one walk
  // over such a window stays short, and it passes paintings that share
  // their eleven lowest links with a valid one.
  const int stride = 362797056;  // 6^11
  const Window windows[] = {
      {0, stride, 0, kFirstValid, kFirstValid + kPeriod / 8 + 1, 1000, kFlushBytes, 0},
      {5, stride, 5, kFirstValid - 5 * stride, kFirstValid + kPeriod / 4, 3200000, 1, 77},
  };
  size_t records = 0;
  for (const Window& w : windows) {
    SCOPED_TRACE(describe(w));
    records += record_count(expect_same_files(w));
  }
  EXPECT_GT(records, 2u);
}

TEST(WalkEquivalenceTest, EightThreadsNumberEveryCheckOnce) {
  // The threads share the densest stretch of valid paintings, short enough
  // for the counter not to wrap; numbers must be unique over all files and
  // increase within each.
  TempDir folder;
  const std::int64_t start = 4060219978160;
  const std::int64_t span = 3000000000;
  for (int a = 0; a < 8; ++a) {
    folder.write("current" + std::to_string(a) + ".ini", std::to_string(a) + " " +
                                                             std::to_string(start + a) + " " +
                                                             std::to_string(start + span) + "\n");
  }
  combination_count = 0;
  {
    WorkingDirectory inside(folder.path());
    std::vector<cPainter> painters(8);
    std::vector<std::thread> threads;
    for (int a = 0; a < 8; ++a) {
      painters[static_cast<size_t>(a)].init_graph();
      threads.emplace_back(
          [&painters, a] { calculate_thread(&painters[static_cast<size_t>(a)], a, 8); });
    }
    for (std::thread& thread : threads) thread.join();
  }
  // Counted from 0 and below 2^32 checks, the numbers increase when read
  // as unsigned: the signed wrap at 2^31 is expected.
  std::set<std::uint32_t> numbers;
  size_t records = 0;
  for (int a = 0; a < 8; ++a) {
    const std::string results = folder.read("results" + std::to_string(a + 1) + ".txt");
    std::int64_t previous = -1;
    std::istringstream lines(results);
    for (std::string line; std::getline(lines, line);) {
      std::int32_t number = 0;
      std::int64_t index = 0;
      if (!e2e::parse_record(line, &number, &index)) continue;
      EXPECT_TRUE(e2e::is_valid_painting(index)) << index;
      EXPECT_EQ((index - start) % 8, a) << index;
      EXPECT_GT(static_cast<std::uint32_t>(number), previous) << "thread " << a;
      previous = static_cast<std::uint32_t>(number);
      numbers.insert(static_cast<std::uint32_t>(number));
      ++records;
    }
  }
  EXPECT_GT(records, 400u);
  EXPECT_EQ(numbers.size(), records);
  // The counter ends at the number of indices visited: span, as the shares
  // split it evenly.
  EXPECT_EQ(static_cast<std::uint32_t>(combination_count.load()),
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(span)));
}
