/*
 * Tests read_history_runs, which scans a thread's log for save-point blocks and groups them into
 * LoggedRun values: the first and last position, plus the begin and end that every block of the
 * run carries. Logs are built from blocks of thread 3 whose positions advance by kStep. The
 * parameterised cases list what joins a run and what splits it. Two further tests cover a stop
 * request that is pending during the read and a log that was never opened.
 */
#include "enumerate/history_runs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "enumerate/stop_request.h"
#include "support/temp_dir.h"
#include "sys/append_file.h"
#include "text/decimal_text.h"
#include "text/history_block.h"

namespace {

constexpr int kThread = 3;
// 8 * 3200000 = 25600000 is the stride that joins consecutive blocks into one run; AnotherStep
// uses 8 instead and gets one run per block.
constexpr std::int64_t kStep = 8 * 3200000;

// One block of thread kThread: the head with begin, then the current position in decimal, then the
// tail with end. The default begin and end match the ones run() puts in each expected LoggedRun.
std::string block(std::int64_t position, std::int64_t begin = 3, std::int64_t end = 1000000000000) {
  std::string text = history_block_head(kThread, begin);
  append_decimal(text, position);
  return text + history_block_tail(end);
}

// The blocks of `count` save points from `first` on.
std::string series(std::int64_t first, std::int64_t count, std::int64_t step = kStep) {
  std::string text;
  // Position i is first + i × step; for example, series(3, 3, 8) gives 3, 11 and 19.
  for (std::int64_t i = 0; i < count; ++i) text += block(first + i * step);
  return text;
}

// An expected run carrying block()'s default begin 3 and end 1000000000000.
LoggedRun run(std::int64_t first, std::int64_t last) {
  return LoggedRun{first, last, 3, 1000000000000};
}

struct RunsCase {
  const char* name;
  std::string log;
  std::vector<LoggedRun> runs;
};

// Lets gtest name a failing row by its case name instead of dumping the whole log text.
void PrintTo(const RunsCase& row, std::ostream* out) { *out << row.name; }

// Compares all four fields, so a run with the right positions but another begin or end fails.
bool operator==(const LoggedRun& x, const LoggedRun& y) {
  return x.first == y.first && x.last == y.last && x.begin == y.begin && x.end == y.end;
}

class HistoryRunsTest : public testing::TestWithParam<RunsCase> {};

TEST_P(HistoryRunsTest, FindsEveryRunFromTheEnd) {
  const RunsCase& row = GetParam();
  TempDir dir;
  // The log is written whole before it is opened with kIfPresent, and the test requires that open
  // to succeed.
  dir.write("log_ini3.txt", row.log);
  AppendFile log;
  ASSERT_TRUE(log.open((dir / "log_ini3.txt").string(), OpenMode::kIfPresent));
  // kStep is the stride that consecutive blocks must keep to stay in one run; a nullopt result
  // would mean the reading was cut short.
  const std::optional<std::vector<LoggedRun>> runs = read_history_runs(log, kThread, kStep);
  ASSERT_TRUE(runs.has_value());
  ASSERT_EQ(runs->size(), row.runs.size());
  for (size_t i = 0; i < runs->size(); ++i) {
    EXPECT_TRUE((*runs)[i] == row.runs[i])
        << i << ": " << (*runs)[i].first << " .. " << (*runs)[i].last << " of " << (*runs)[i].begin
        << " .. " << (*runs)[i].end;
  }
}

// Positions whose digits grow within a run, runs of every length, and what
// breaks a run: a repeated or an earlier position, another begin or end,
// another step; not a line that is no block of the thread.
INSTANTIATE_TEST_SUITE_P(
    HistoryRuns, HistoryRunsTest,
    testing::Values(
        RunsCase{"Empty", "", {}}, RunsCase{"OneBlock", block(3), {run(3, 3)}},
        RunsCase{"ALongRunAcrossDigitCounts", series(3, 5000), {run(3, 3 + 4999 * kStep)}},
        RunsCase{"FromBelowZeroAcrossZero",
                 series(-50 * kStep + 3, 120),
                 {run(-50 * kStep + 3, 69 * kStep + 3)}},
        RunsCase{"AResumeRepeatsTheLastPosition",
                 series(3, 700) + series(3 + 699 * kStep, 33),
                 {run(3, 3 + 699 * kStep), run(3 + 699 * kStep, 3 + 731 * kStep)}},
        RunsCase{"AResumeFromAnEarlierSavePoint",
                 series(3, 70) + series(3 + 60 * kStep, 20),
                 {run(3, 3 + 69 * kStep), run(3 + 60 * kStep, 3 + 79 * kStep)}},
        RunsCase{"ABlockRepeatedInTheMiddle",
                 series(3, 10) + block(3 + 9 * kStep) + series(3 + 10 * kStep, 5),
                 {run(3, 3 + 9 * kStep), run(3 + 9 * kStep, 3 + 14 * kStep)}},
        // Lines that are no block of the thread do not part a run that goes on.
        RunsCase{"AForeignLineBetween",
                 series(3, 10) + "my notes\n" + series(3 + 10 * kStep, 5),
                 {run(3, 3 + 14 * kStep)}},
        RunsCase{"DamageWhereBlocksWere",
                 series(3, 10) + "my notes\n" + series(3 + 12 * kStep, 5),
                 {run(3, 3 + 16 * kStep)}},
        RunsCase{"ForeignLinesAroundTheBlocks",
                 "notes\n" + series(3, 10) + "more notes\n",
                 {run(3, 3 + 9 * kStep)}},
        RunsCase{"AnotherThreadsBlockBetween",
                 series(3, 4) +
                     "=====cutline========== thread #4======cutline========\n"
                     "begin interval position\n4\ncurrent pos\n4\nend interval pos\n5\n" +
                     series(3 + 4 * kStep, 4),
                 {run(3, 3 + 7 * kStep)}},
        RunsCase{"AnotherEnd",
                 series(3, 4) + block(3 + 4 * kStep, 3, 999),
                 {run(3, 3 + 3 * kStep), LoggedRun{3 + 4 * kStep, 3 + 4 * kStep, 3, 999}}},
        RunsCase{"AnotherStep", series(3, 3, 8), {run(3, 3), run(11, 11), run(19, 19)}},
        RunsCase{"AStartSetByHandFarAhead",
                 series(3, 5) + series(1000000003, 5),
                 {run(3, 3 + 4 * kStep), run(1000000003, 1000000003 + 4 * kStep)}}),
    [](const testing::TestParamInfo<RunsCase>& info) { return std::string(info.param.name); });

// A log of a great many runs is read while a stop may come: the reading
// ends, the file is not failed, and the stop is the thread's to act on.
TEST(HistoryRuns, AStopAskedForEndsTheReading) {
  TempDir dir;
  dir.write("log_ini3.txt", series(3, 3, 8));
  AppendFile log;
  ASSERT_TRUE(log.open((dir / "log_ini3.txt").string(), OpenMode::kIfPresent));
  // Because the request is pending before the call, the expected result is nullopt even for this
  // three-block log.
  request_stop(SIGINT);
  const std::optional<std::vector<LoggedRun>> runs = read_history_runs(log, kThread, kStep);
  // Cleared right after the call and before the expectations, so the stop never stays pending for
  // later tests.
  clear_stop_request();
  EXPECT_FALSE(runs.has_value());
  // The interrupted read leaves the file usable: failed() stays false.
  EXPECT_FALSE(log.failed());
}

TEST(HistoryRuns, NoLogHasNoRuns) {
  // A default AppendFile that was never opened counts as an absent log, so the result is an empty
  // list rather than nullopt.
  AppendFile log;
  const std::optional<std::vector<LoggedRun>> runs = read_history_runs(log, kThread, kStep);
  ASSERT_TRUE(runs.has_value());
  EXPECT_TRUE(runs->empty());
}

}  // namespace
