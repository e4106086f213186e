#include "enumerate/progress_line.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ProgressLineTest, ShowsTheShareOfTheRangePassed) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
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
  }
}
