#include "state/history_log.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "io/append_file.h"
#include "support/expected_files.h"
#include "support/temp_dir.h"

namespace {

std::string blocks(std::initializer_list<std::int64_t> positions) {
  HistoryBlockFormat format(2, 2, 1000);
  ByteQueue text;
  for (std::int64_t position : positions) format.append_block(text, position);
  return std::string(text.view());
}

}  // namespace

TEST(HistoryLogTest, TornLastBlockIsCutAtItsStart) {
  const std::string two = blocks({2, 10});
  const std::string one = blocks({2});
  struct Case {
    std::string tail;
    bool from_start;
    size_t keep;
  };
  const Case cases[] = {
      {two, true, two.size()},
      {"", true, 0},
      {two.substr(0, two.size() - 1), true, one.size()},  // last number without its newline
      {two.substr(0, one.size() + 5), true, one.size()},  // inside the cutline
      {two.substr(0, one.size() + 1), true, one.size()},  // a single '='
      {one.substr(0, 30), true, 0},
      {two.substr(7), false, two.size() - 7},   // window starting mid-block, last block whole
      {"a log of something else\n", true, 24},  // no block start: not ours to cut
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whole_history_length(c.tail, c.from_start), c.keep) << c.tail;
  }
}

TEST(HistoryLogTest, OpeningAFileCutsItsTornTail) {
  TempDir folder;
  const std::string whole = blocks({2, 10});
  folder.write("log_ini2.txt", whole + blocks({18}).substr(0, 60));
  AppendFile log;
  ASSERT_TRUE(log.open((folder / "log_ini2.txt").string()));
  ASSERT_TRUE(log.cut_torn_tail(kHistoryTailWindow, whole_history_length));
  log.append(blocks({18}));
  ASSERT_TRUE(log.write_out());
  EXPECT_EQ(folder.read("log_ini2.txt"), whole + blocks({18}));
}

TEST(HistoryLogTest, BlocksReadAsPlainTextAcrossDigitCountsAndSigns) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    int thread;
    std::int64_t begin, end;
    std::vector<std::int64_t> positions;
  };
  const Case cases[] = {
      // A thread's saves, one digit more on the way.
      {7, 7, 101559956668416, {7, 25600007, 51200007, 9999974407, 10025574407, 10051174407}},
      {0, 0, 0, {0, 25600000, 51200000}},
      // From below zero (a hand-written state file) into the range.
      {3, -100, 50, {-100, -52, -4, 44, 92, -4}},
      {1, kMin, kMax, {kMin, kMin + 1, -1, 0, kMax - 3, kMax - 1, kMax, kMin}},
      {5, 5, kMax, {kMax - 2 * 1000, kMax - 1000, kMax}},
  };
  for (const Case& c : cases) {
    HistoryBlockFormat format(c.thread, c.begin, c.end);
    for (std::int64_t position : c.positions) {
      ByteQueue text;
      format.append_block(text, position);
      EXPECT_EQ(text.view(), e2e::history_block(c.thread, c.begin, position, c.end)) << position;
    }
  }
}

TEST(HistoryLogTest, StretchesOfBlocksReadAsPlainText) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* what;
    int thread;
    std::int64_t begin, end, first;
    std::uint64_t step, count;
  };
  const Case cases[] = {
      {"a thread's saves, one digit more on the way", 7, 7, 101559956668416,
       9999999999999 - 25600000 * std::int64_t{40}, 25600000, 100},
      {"sixteen digits and more", 1, 1, kMax, 9999999999999000, 7, 300},
      {"from below zero", 3, -100, 50, -100, 48, 5},
      {"up to the largest position", 0, 0, kMax, kMax - 100, 10, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HistoryBlockFormat format(c.thread, c.begin, c.end);
    ByteQueue queue;
    format.append_stretch(queue, c.first, c.step, c.count);
    std::int64_t position = c.first;
    std::string expected;
    for (std::uint64_t i = 0; i < c.count; ++i) {
      expected += e2e::history_block(c.thread, c.begin, position, c.end);
      if (i + 1 < c.count) position += static_cast<std::int64_t>(c.step);
    }
    // Single blocks after the stretch: the last one again, and one back.
    for (std::int64_t next : {position, position - 1}) {
      format.append_block(queue, next);
      expected += e2e::history_block(c.thread, c.begin, next, c.end);
    }
    const std::string_view text = queue.view();
    size_t same = 0;
    while (same < text.size() && same < expected.size() && text[same] == expected[same]) ++same;
    EXPECT_EQ(same, expected.size())
        << text.substr(same < 100 ? 0 : same - 100, 200) << "\ninstead of\n"
        << expected.substr(same < 100 ? 0 : same - 100, 200);
    EXPECT_EQ(text.size(), expected.size());
  }
}

// A thread's history queue is written, flushed (cleared) and written again:
// blocks left in its room from before are reused. Random single blocks and
// stretches, with jumps that change the blocks' length, must read as plain
// blocks after every write.
TEST(HistoryLogTest, BlocksKeptFromEarlierFlushesReadAsPlainText) {
  std::mt19937_64 random(3);
  for (int walk = 0; walk < 40; ++walk) {
    SCOPED_TRACE("walk " + std::to_string(walk));
    const int thread = walk % 8;
    const std::int64_t end = 101559956668416;
    HistoryBlockFormat format(thread, thread, end);
    ByteQueue queue;
    std::string expected;
    std::int64_t position = thread;
    const std::uint64_t step = walk % 2 ? 25600000 : 1 + random() % 1000;
    for (int write = 0; write < 300; ++write) {
      const int what = static_cast<int>(random() % 8);
      if (what == 0) {
        queue.clear();
        expected.clear();
        continue;
      }
      if (what == 1) {
        // A jump, mostly to just below a power of ten.
        position = static_cast<std::int64_t>(random() % 10000000000000000 >> (random() % 50));
        if (random() % 2) position = std::max<std::int64_t>(9, position) / 10 * 10 - 3;
      }
      const std::uint64_t count = what == 2 ? 1 : 1 + random() % 60;
      if (what == 2) {
        format.append_block(queue, position);
      } else {
        format.append_stretch(queue, position, step, count);
      }
      for (std::uint64_t block = 0; block < count; ++block) {
        expected += e2e::history_block(thread, thread, position, end);
        position += static_cast<std::int64_t>(step);
      }
      ASSERT_TRUE(queue.view() == expected) << "after write " << write;
    }
  }
}

// Kept blocks that must not be trusted: the room moved (grew) since they
// were written, or another length of block was written over them.
TEST(HistoryLogTest, BlocksKeptInARoomThatMovedOrWasWrittenOverAreWrittenWhole) {
  struct Write {
    enum { kStretch, kBlock, kClear } what;
    std::int64_t first = 0;
    std::uint64_t count = 0;
  };
  struct Case {
    const char* what;
    std::vector<Write> writes;
  };
  constexpr std::uint64_t kStep = 25600000;
  constexpr std::int64_t kFirst = 1000000000007;  // 13 digits for thousands of steps
  const Case cases[] = {
      {"the room grows under kept blocks",
       {{Write::kStretch, kFirst, 20},
        {Write::kClear},
        {Write::kStretch, kFirst, 2},
        {Write::kStretch, kFirst, 200}}},
      {"a longer block written over kept ones",
       {{Write::kStretch, kFirst, 5},
        {Write::kClear},
        {Write::kBlock, 10 * kFirst, 1},
        {Write::kClear},
        {Write::kStretch, kFirst, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HistoryBlockFormat format(7, 7, 101559956668416);
    ByteQueue queue;
    std::string expected;
    for (const Write& write : c.writes) {
      if (write.what == Write::kClear) {
        queue.clear();
        expected.clear();
        continue;
      }
      if (write.what == Write::kBlock) {
        format.append_block(queue, write.first);
      } else {
        format.append_stretch(queue, write.first, kStep, write.count);
      }
      for (std::uint64_t block = 0; block < write.count; ++block) {
        expected += e2e::history_block(7, 7, write.first + static_cast<std::int64_t>(block * kStep),
                                       101559956668416);
      }
      ASSERT_TRUE(queue.view() == expected);
    }
  }
}
