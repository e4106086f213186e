#include "enumerate/progress_line.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_queue.h"
#include "io/counted_copies.h"
#include "io/double_text.h"
#include "io/numbered_text.h"

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kCombinations = 101559956668416;  // 6^18
constexpr std::int64_t kSaveStep = 25600000;             // 8 threads times the save period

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
  ProgressLine line(begin, end);
  ByteQueue fast;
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

TEST(ProgressLineTest, ShowsTheShareOfTheRangePassed) {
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
    ByteQueue fast;
    ProgressLine(c.begin, c.end).append(fast, c.index);
    EXPECT_EQ(fast.view(), c.line);
  }
}

// Every save point of every thread's complete share (the whole calculation):
// the fast figure text against the plain conversion of the same figure, and
// the position advanced in place and the position counted as a stretch
// counts it against the position written plainly, all driven as the
// progress line drives them. Compared without building plain lines, so that
// the sanitizer builds afford all 31.7 million of them.
class EveryShareTest : public testing::TestWithParam<int> {};

TEST_P(EveryShareTest, FigureAndPositionTextsAreThePlainOnes) {
  const std::int64_t thread = GetParam();
  DoubleText figure;
  NumberedText position("", thread, "");
  const std::string head = "counted position";  // as long as the counter
  std::optional<CountedCopies> counted;
  std::uint64_t counted_left = 0;
  ByteQueue copy;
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
    position.set_number(index);
    plain_end = std::to_chars(plain, plain + sizeof plain, index).ptr;
    if (position.text() != std::string_view(plain, static_cast<size_t>(plain_end - plain))) {
      FAIL() << "position " << index << " reads " << position.text();
    }
    position.advance_by_last_step();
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

TEST(ProgressLineTest, FastLinesOfAShareWhereTheirPartsChangeLength) {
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

TEST(ProgressLineTest, FastLinesAtTheEdgesOfTheRange) {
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
      // The line made ready after the first is at 100 percent; the next
      // line falls back to 99.9999.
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
TEST(ProgressLineTest, StretchesReadAsPlainLines) {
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
    ProgressLine line(c.begin, c.end);
    ByteQueue fast;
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
