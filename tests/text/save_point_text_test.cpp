// The fast texts of a save point against the plain ones: progress lines and
// history blocks, single and in stretches, over every save point of every
// share and at the edges of the 64-bit range.
#include "text/save_point_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected_files.h"
#include "text/counted_copies.h"
#include "text/double_text.h"
#include "text/output_buffer.h"

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kCombinations = 101559956668416;  // 6^18
constexpr std::int64_t kSaveStep = 25600000;             // 8 threads times the save period

// The plain progress line, against which the fast one is tested:
// "calculation  step  #<index> passed.. it is <figure> percent of work..\n",
// the figure as a stream prints a double by default.
void append_progress_line(std::string& out, std::int64_t index, std::int64_t begin,
                          std::int64_t end) {
  out += "calculation  step  #";
  out += std::to_string(index);
  out += " passed.. it is ";
  char digits[32];
  out.append(digits,
             std::to_chars(digits, digits + sizeof digits, progress_percent(index, begin, end),
                           std::chars_format::general, 6)
                 .ptr);
  out += " percent of work..\n";
}

// Compares two texts of lines and reports the first line that differs.
void expect_same_lines(std::string_view fast, std::string_view plain) {
  if (fast == plain) return;
  size_t at = 0;
  while (at < fast.size() && at < plain.size() && fast[at] == plain[at]) ++at;
  const size_t line = plain.rfind('\n', at) == std::string::npos ? 0 : plain.rfind('\n', at) + 1;
  FAIL() << "fast:  " << fast.substr(line, fast.find('\n', at) - line)
         << "\nplain: " << plain.substr(line, plain.find('\n', at) - line);
}

// The fast and the plain lines of `indices`, in order, over begin .. end.
void expect_plain_lines(std::int64_t begin, std::int64_t end,
                        const std::vector<std::int64_t>& indices) {
  ProgressLineText line(begin, end);
  OutputBuffer fast;
  std::string plain;
  for (std::int64_t index : indices) {
    line.append(fast, index);
    append_progress_line(plain, index, begin, end);
  }
  expect_same_lines(fast.view(), plain);
}

std::vector<std::int64_t> steps(std::int64_t first, std::int64_t step, int count) {
  std::vector<std::int64_t> indices;
  for (std::int64_t index = first; count-- > 0; index += step) {
    indices.push_back(index);
    if (step > 0 && index > kMax - step) break;
  }
  return indices;
}

}  // namespace

TEST(ProgressLineTextTest, ShowsTheShareOfTheRangePassed) {
  struct Case {
    std::int64_t index, begin, end;
    const char* line;
  };
  const Case cases[] = {
      {3, 3, 101559956668416, "calculation  step  #3 passed.. it is 0 percent of work..\n"},
      {25600003, 3, 101559956668416,
       "calculation  step  #25600003 passed.. it is 2.52068e-05 percent of work..\n"},
      {50, 0, 100, "calculation  step  #50 passed.. it is 50 percent of work..\n"},
      {1, 1, 1, "calculation  step  #1 passed.. it is 0 percent of work..\n"},
      {5, 10, 0, "calculation  step  #5 passed.. it is 0 percent of work..\n"},
      {-24, 0, 16, "calculation  step  #-24 passed.. it is -150 percent of work..\n"},
      // Near the ends of the 64-bit range begin and end differ by less than a
      // double can tell apart at that size: still a figure, never inf or nan.
      {kMax - 100, kMax - 100, kMax,
       "calculation  step  #9223372036854775707 passed.. it is 0 percent of work..\n"},
      {4611686018427387304, 4611686018427387904, 4611686018427387912,
       "calculation  step  #4611686018427387304 passed.. it is -7500 percent of work..\n"},
      {kMin, kMin, kMin + 8,
       "calculation  step  #-9223372036854775808 passed.. it is 0 percent of work..\n"},
      {kMax - 1, kMin, kMax,
       "calculation  step  #9223372036854775806 passed.. it is 100 percent of work..\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    append_progress_line(line, c.index, c.begin, c.end);
    EXPECT_EQ(line, c.line);
    OutputBuffer fast;
    ProgressLineText(c.begin, c.end).append(fast, c.index);
    EXPECT_EQ(fast.view(), c.line);
  }
}

// Every save point of every thread's complete share (the whole calculation):
// the fast figure text against the plain conversion of the same figure, and
// the position counted as a stretch counts it against the position written
// plainly, all driven as the progress line drives them. Compared without
// building plain lines, so that the sanitizer builds afford all 31.7 million
// of them.
class EveryShareTest : public testing::TestWithParam<int> {};

TEST_P(EveryShareTest, FigureAndPositionTextsAreThePlainOnes) {
  const std::int64_t thread = GetParam();
  DoubleText figure;
  const std::string head = "counted position";  // as long as the counter
  std::optional<CountedCopies> counted;
  std::uint64_t counted_left = 0;
  OutputBuffer copy;
  for (std::int64_t index = thread; index < kCombinations; index += kSaveStep) {
    const double percent = progress_percent(index, thread, kCombinations);
    figure.move_to(percent);
    char plain[32];
    const char* plain_end =
        std::to_chars(plain, plain + sizeof plain, percent, std::chars_format::general, 6).ptr;
    if (figure.text() != std::string_view(plain, static_cast<size_t>(plain_end - plain))) {
      FAIL() << "figure of " << index << ": " << figure.text() << " instead of "
             << std::string_view(plain, static_cast<size_t>(plain_end - plain));
    }
    plain_end = std::to_chars(plain, plain + sizeof plain, index).ptr;
    if (counted_left == 0) {
      // A stretch starts a counter at each digit count.
      const std::string text = head + std::string(plain, static_cast<size_t>(plain_end - plain));
      counted.emplace(text, text.size(), index, kSaveStep);
      counted_left = CountedCopies::countable(index, kSaveStep, text.size(), text.size());
    } else {
      counted->step();
    }
    --counted_left;
    copy.clear();
    counted->append(copy, 1, counted->length(), [] {});
    if (copy.view().substr(head.size()) !=
        std::string_view(plain, static_cast<size_t>(plain_end - plain))) {
      FAIL() << "position " << index << " counted as " << copy.view();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, EveryShareTest, testing::Range(0, 8));

TEST(ProgressLineTextTest, FastLinesOfAShareWhereTheirPartsChangeLength) {
  // Whole lines where the figure changes notation or gains a digit before
  // the point, and where the index gains a digit: the first lines of a share,
  // around 1, 10 and 100 percent, and around 10^13 and 10^14.
  struct Stretch {
    std::int64_t first_line;
    int lines;
  };
  const Stretch stretches[] = {{0, 20000},     {39000, 2000},
                               {396000, 2000}, {3967186 - 2000, 2000},
                               {390600, 1000}, {3906000, 1000}};
  for (std::int64_t thread : {0, 5, 7}) {
    for (const Stretch& stretch : stretches) {
      SCOPED_TRACE("thread " + std::to_string(thread) + " from line " +
                   std::to_string(stretch.first_line));
      const std::int64_t first = thread + stretch.first_line * kSaveStep;
      std::vector<std::int64_t> indices = steps(first, kSaveStep, stretch.lines);
      while (!indices.empty() && indices.back() >= kCombinations) indices.pop_back();
      expect_plain_lines(thread, kCombinations, indices);
    }
  }
}

TEST(ProgressLineTextTest, FastLinesAtTheEdgesOfTheRange) {
  struct Case {
    const char* what;
    std::int64_t begin, end;
    std::vector<std::int64_t> indices;
  };
  const Case cases[] = {
      {"begin next to end", 5, 6, steps(5, 1, 3)},
      {"begin near end, small steps", 1000, 1007, steps(990, 1, 40)},
      {"begin above current: negative figures", 1000000, 2000000, steps(-500, 25000, 200)},
      {"a thread's share from below begin", 8000, kCombinations, steps(3, kSaveStep, 3000)},
      {"end not a power of six", 3, 100000000000000, steps(3, kSaveStep, 40000)},
      {"end a little above begin", 0, 123456789, steps(0, 7, 40000)},
      {"figures past 100 percent", 0, 1000, steps(0, 997, 2000)},
      {"past a million percent: exponents again", 0, 3, steps(29000, 1, 2000)},
      {"the whole 64-bit range", kMin, kMax, steps(kMin, std::int64_t{1} << 52, 4096)},
      {"at the top", kMax - 1000000, kMax, steps(kMax - 1000000, 997, 1004)},
      {"at the bottom", kMin, kMin + 1000, steps(kMin, 3, 400)},
      {"begin and end at the limits, large steps", kMin + 1, kMax - 1,
       steps(kMin + 5, kMax / 1000 * 2 + 1, 1001)},
      {"end not above begin", 10, 10, steps(-20, 3, 30)},
      // 99.9999 percent, a hair below 100: the figure must not be rounded
      // up to the power of ten.
      {"a figure falling below a power of ten", 0, 51200100, {25600050, 51200050}},
      {"end below begin", 10, 0, steps(-20, 3, 30)},
      {"steps that change",
       3,
       kCombinations,
       {3, 25600003, 51200003, 51200004, 60000000, 85600000, 111200000, 111200000, 4, 8, 1000,
        kCombinations - 1, kCombinations, kCombinations + kSaveStep, kMax, kMin, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_plain_lines(c.begin, c.end, c.indices);
  }
}

// Stretches of lines written at once, against the plain lines: across the
// figure's changes of length and notation, the index's changes of length,
// indices too long or below zero for the counter, and followed by single
// lines, which must find the line where the stretch left it.
TEST(ProgressLineTextTest, StretchesReadAsPlainLines) {
  struct Case {
    const char* what;
    std::int64_t begin, end, first;
    std::uint64_t step, count;
  };
  const Case cases[] = {
      {"a share's first lines", 5, kCombinations, 5, kSaveStep, 50000},
      {"around 10 and 100 percent", 7, kCombinations, 7 + 390000 * kSaveStep, kSaveStep, 30000},
      {"the index gains a digit", 0, kCombinations, 9999999999999 - 5 * kSaveStep, kSaveStep, 20},
      {"sixteen digits and more", 0, kMax, 9999999999999000, 7, 400},
      {"from below zero", -1000, 1000, -1000, 9, 250},
      {"end not above begin", 10, 10, 0, 3, 40},
      {"past a million percent", 0, 3, 29000, 1, 2000},
      {"up to the largest index", 0, kMax, kMax - 1000, 10, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgressLineText line(c.begin, c.end);
    OutputBuffer fast;
    std::string plain;
    std::int64_t index = c.first;
    line.append(fast, index);
    append_progress_line(plain, index, c.begin, c.end);
    index += static_cast<std::int64_t>(c.step);
    line.append_stretch(fast, index, c.step, c.count);
    for (std::uint64_t i = 0; i < c.count; ++i, index += static_cast<std::int64_t>(c.step)) {
      append_progress_line(plain, index, c.begin, c.end);
    }
    index -= static_cast<std::int64_t>(c.step);  // the last line again, then a step back
    for (std::int64_t next : {index, index - static_cast<std::int64_t>(c.step)}) {
      line.append(fast, next);
      append_progress_line(plain, next, c.begin, c.end);
    }
    expect_same_lines(fast.view(), plain);
  }
}

TEST(HistoryBlockTextTest, BlocksReadAsPlainTextAcrossDigitCountsAndSigns) {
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
    HistoryBlockText block(c.thread, c.begin, c.end);
    for (std::int64_t position : c.positions) {
      OutputBuffer text;
      block.append(text, position);
      EXPECT_EQ(text.view(), e2e::history_block(c.thread, c.begin, position, c.end)) << position;
      EXPECT_EQ(block.length(), text.size());
    }
  }
}

TEST(HistoryBlockTextTest, StretchesOfBlocksReadAsPlainText) {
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
    HistoryBlockText block(c.thread, c.begin, c.end);
    OutputBuffer buffer;
    block.append_stretch(buffer, c.first, c.step, c.count);
    std::int64_t position = c.first;
    std::string expected;
    for (std::uint64_t i = 0; i < c.count; ++i) {
      expected += e2e::history_block(c.thread, c.begin, position, c.end);
      if (i + 1 < c.count) position += static_cast<std::int64_t>(c.step);
    }
    // Single blocks after the stretch: the last one again, and one back.
    for (std::int64_t next : {position, position - 1}) {
      block.append(buffer, next);
      expected += e2e::history_block(c.thread, c.begin, next, c.end);
    }
    expect_same_lines(buffer.view(), expected);
  }
}

// A thread's history buffer is written, flushed (cleared) and written again.
// Random single blocks and stretches, with jumps that change the blocks'
// length, must read as plain blocks after every write.
TEST(HistoryBlockTextTest, RandomWritesReadAsPlainText) {
  std::mt19937_64 random(3);
  for (int walk = 0; walk < 40; ++walk) {
    SCOPED_TRACE("walk " + std::to_string(walk));
    const int thread = walk % 8;
    const std::int64_t end = kCombinations;
    HistoryBlockText block(thread, thread, end);
    OutputBuffer buffer;
    std::string expected;
    std::int64_t position = thread;
    const std::uint64_t step = walk % 2 ? kSaveStep : 1 + random() % 1000;
    for (int write = 0; write < 300; ++write) {
      const int what = static_cast<int>(random() % 8);
      if (what == 0) {
        buffer.clear();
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
        block.append(buffer, position);
      } else {
        block.append_stretch(buffer, position, step, count);
      }
      for (std::uint64_t i = 0; i < count; ++i) {
        expected += e2e::history_block(thread, thread, position, end);
        position += static_cast<std::int64_t>(step);
      }
      ASSERT_TRUE(buffer.view() == expected) << "after write " << write;
    }
  }
}
