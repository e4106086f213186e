// End-to-end tests: the real calculator runs in a temporary folder whose state
// files give each thread a small range (or, with "1 1 1", nothing to do), and
// the files it leaves are compared whole with the content the run must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "enumerate/valid_search.h"
#include "model/painter.h"
#include "support/expected_files.h"
#include "support/painter_message.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

// The smallest index of a valid painting.
constexpr std::int64_t kFirstValid = 4060219978160;

TEST(EndToEnd, IdleThreadsGiveBannerFarewellAndExitCodeZero) {
  TempDir dir;
  write_idle_states(dir, {});
  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::vector<std::string>> consoles;
  for (int thread = 0; thread < kThreads; ++thread) consoles.push_back(idle_console(thread));
  expect_console(run.out, consoles);
  expect_folder(dir, idle_files({}));
}

// A thread alone over 7 million indices around the first valid painting: three
// saves, and its records found here by checking every index of the stretch.
TEST(EndToEnd, SingleThreadAloneWritesExactlyTheExpectedFiles) {
  const std::int64_t current = kFirstValid - 8 * 3300000;
  const std::int64_t begin = current - 8 * 1000;
  const std::int64_t end = current + 8 * 7000000;
  std::vector<std::int64_t> valid;
  for (std::int64_t index = current; index < end; index += kThreads) {
    if (is_valid_painting(index)) valid.push_back(index);
  }
  ASSERT_GE(valid.size(), 10u);
  ASSERT_EQ(iterations(current, end) / kSaveEvery + 1, 3u);
  expect_solo_run(
      5, std::to_string(begin) + "\n" + std::to_string(current) + "\n" + std::to_string(end) + "\n",
      begin, current, end, valid);
}

// The state file's text, read as three numbers (its spellings and refusals
// are tabled in state_file_test.cpp), gives the run of those numbers: an end
// of 0 stands for all 6^18 combinations, and negative, crossed and extreme
// numbers are a range too. Blanks before the numbers, across the first read
// and far past it, are read through. A text that is not three numbers is
// refused with its problem named: the thread touches none of its files and
// the others run.
struct StateText {
  const char* name;
  std::string text;
  std::string problem;  // empty: the run of the three numbers
  std::int64_t begin = 0, current = 0, end = 0;
};

void PrintTo(const StateText& row, std::ostream* out) { *out << row.name; }

class StateFileTexts : public testing::TestWithParam<StateText> {};

constexpr int kStateTextThread = 6;

TEST_P(StateFileTexts, GiveTheRunOfTheirNumbersOrAreRefused) {
  const StateText& row = GetParam();
  if (row.problem.empty()) {
    expect_solo_run(kStateTextThread, row.text, row.begin, row.current, row.end,
                    valid_in_share(row.current, effective_end(row.end)));
    return;
  }
  TempDir dir;
  write_idle_states(dir, {kStateTextThread});
  dir.write(state_name(kStateTextThread), row.text);
  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            painter_message(state_name(kStateTextThread), "bad state file: " + row.problem) +
                threads_stopped_line(1));
  std::map<std::string, std::string> expected = idle_files({kStateTextThread});
  expected[state_name(kStateTextThread)] = row.text;
  expect_folder(dir, expected);
  expect_console(run.out, idle_consoles_but(kStateTextThread, {}));
}

constexpr std::int64_t kSpellBegin = 4060219000000;
constexpr std::int64_t kSpellCurrent = kFirstValid - 16;
constexpr std::int64_t kSpellEnd = kSpellCurrent + 8 * 5000;
const std::string kSpelled = state_text(kSpellBegin, kSpellCurrent, kSpellEnd);
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

StateText run_of(const char* name, std::string text, std::int64_t begin, std::int64_t current,
                 std::int64_t end) {
  return StateText{name, std::move(text), "", begin, current, end};
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, StateFileTexts,
    testing::Values(
        run_of("ThreeLines", kSpelled, kSpellBegin, kSpellCurrent, kSpellEnd),
        run_of("OneLineSignsAndANote", "+4060219000000 4060219978144 +4060220018144 saved by hand",
               kSpellBegin, kSpellCurrent, kSpellEnd),
        // 65,530 blanks put the numbers across the first 64 KiB.
        run_of("BlanksAcross64KiB", std::string(65530, ' ') + kSpelled, kSpellBegin, kSpellCurrent,
               kSpellEnd),
        run_of("MebibyteOfBlanks", std::string(1 << 20, ' ') + kSpelled, kSpellBegin, kSpellCurrent,
               kSpellEnd),
        run_of("NegativeBegin", "-1000000 4060219978144 4060220018144", -1000000, kSpellCurrent,
               kSpellEnd),
        // The begin lies past the last valid painting, 97499736690255, so
        // that the records the state file promises below the position are
        // none, in a folder without a results file.
        run_of("EndZeroMeansAllCombinations", "100000000000000 101559956668400 0", 100000000000000,
               101559956668400, 0),
        run_of("Negative", "-5 -5 -5", -5, -5, -5), run_of("EndBelowCurrent", "3 11 -1", 3, 11, -1),
        run_of("Smallest", "-9223372036854775808 -9223372036854775808 -9223372036854775800", kMin,
               kMin, kMin + 8),
        run_of("Largest", "101559956668416 101559956668416 101559956668416", kCombinations,
               kCombinations, kCombinations),
        StateText{"NotANumber", "begin 3 8", "the first field is not a number"},
        StateText{"TwoNumbers", "3 3", "fewer than three numbers"},
        StateText{"OutOfRange", "9223372036854775808 3 8", "the first number is out of range"},
        StateText{"BeyondTheLastPainting", "3 3 101559956668417",
                  "the third number is above 101559956668416, the number of paintings"}),
    [](const testing::TestParamInfo<StateText>& info) { return std::string(info.param.name); });

// Below zero the digits come out negative, which the check reports as links
// without a symbol; from zero on the walk jumps to the valid paintings, and
// the numbering runs on across the switch (wrapping past 2^31).
TEST(EndToEnd, StartBelowZeroWritesErrorLinesThenRecords) {
  const std::int64_t current = -24;
  const std::int64_t end = kFirstValid + 8;
  const std::vector<std::int64_t> valid = valid_in_share(current, end);
  ASSERT_EQ(valid, std::vector<std::int64_t>{kFirstValid});
  expect_solo_run(2, "-24 -24 4060219978168", current, current, end, valid);
}

// 10^12 indices: 1.25 * 10^11 checks, hours for the literal walk, while the
// walk that jumps between valid paintings finishes in moments. Every record
// is there, numbered as if every index had been checked.
TEST(EndToEnd, FastWalkFinishesAWindowFarBeyondTheLiteralWalk) {
  const std::int64_t current = 30000000000000;
  const std::int64_t end = current + 1000000000000;
  const std::vector<std::int64_t> valid = valid_in_share(current, end);
  ASSERT_GE(valid.size(), 100u);
  expect_solo_run(
      0, std::to_string(current) + " " + std::to_string(current) + " " + std::to_string(end),
      current, current, end, valid);
}

// A state file may name 6^18 as the end of a range, and 6^18 - 1, the last
// painting (every link "U"), as its last index: the walk stops exactly at
// that end, with every record of the paintings below it; a window below the
// top holds records too.
struct TopRange {
  const char* name;
  std::int64_t current, end;
  size_t least_records;
};

void PrintTo(const TopRange& row, std::ostream* out) { *out << row.name; }

class EndNearLargestIndex : public testing::TestWithParam<TopRange> {};

TEST_P(EndNearLargestIndex, RunStopsWithEveryRecord) {
  const TopRange& row = GetParam();
  const std::vector<std::int64_t> valid = valid_in_share(row.current, row.end);
  ASSERT_GE(valid.size(), row.least_records);
  expect_solo_run(4,
                  std::to_string(row.current) + " " + std::to_string(row.current) + " " +
                      std::to_string(row.end),
                  row.current, row.current, row.end, valid);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndNearLargestIndex,
    testing::Values(TopRange{"LastStepOfEight", kCombinations - 8, kCombinations, 0},
                    TopRange{"LastStepOfOne", kCombinations - 1, kCombinations, 0},
                    TopRange{"NothingLeft", kCombinations, kCombinations, 0},
                    TopRange{"ThreeSavesUpToTheTop", kCombinations - 1 - 8 * 6400000, kCombinations,
                             0},
                    TopRange{"WideWindowBelowTheTop", kCombinations - 10000000000000,
                             kCombinations - 7000000000000, 1000}),
    [](const testing::TestParamInfo<TopRange>& info) { return std::string(info.param.name); });

// A kill can leave a torn record at the end of a results file and a torn
// block at the end of a history log, and a power failure NUL bytes in place
// of writes that did not finish, however many; the next start cuts exactly
// those off. (The rules of a torn end are tabled in results_record_test.cpp,
// history_block_test.cpp and append_file_test.cpp; here they meet the run.)
struct TornTail {
  const char* name;
  std::string results_whole;  // kept
  std::string results_torn;   // cut
  std::string history_whole;
  std::string history_torn;
};

void PrintTo(const TornTail& row, std::ostream* out) { *out << row.name; }

class TornTails : public testing::TestWithParam<TornTail> {};

TEST_P(TornTails, AreCutBeforeTheRunAppends) {
  const TornTail& row = GetParam();
  const int thread = 1;
  const std::int64_t current = kFirstValid;
  const std::int64_t end = current + 8;
  TempDir dir;
  write_idle_states(dir, {thread});
  dir.write(state_name(thread), state_text(current, current, end));
  dir.write(results_name(thread), row.results_whole + row.results_torn);
  dir.write(history_name(thread), row.history_whole + row.history_torn);
  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::map<std::string, std::string> expected = idle_files({thread});
  expected[results_name(thread)] =
      row.results_whole + solo_results(thread, current, current, end, {current});
  expected[history_name(thread)] = row.history_whole + solo_history(thread, current, current, end);
  expected[state_name(thread)] = state_text(current, current, end);
  expect_folder(dir, expected);
}

const std::string kEarlierResults = results_header(1, 17, 17, 6017) + record_line(5, kFirstValid);
const std::string kRecord = record_line(-7, 97499736690255);
const std::string kEarlierHistory = history_block(1, 17, 17, 6017) + history_block(1, 17, 25, 6017);
const std::string kBlock = history_block(1, 17, 33, 6017);
const std::string kNuls(3 * 65536, '\0');

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, TornTails,
    testing::Values(
        TornTail{"NothingTorn", kEarlierResults + kClosing, "", kEarlierHistory, ""},
        TornTail{"RecordCutInItsNumber", kEarlierResults + "\n", "-7", kEarlierHistory, ""},
        TornTail{"RecordCutInAName", kEarlierResults + "\n", kRecord.substr(1, 70), kEarlierHistory,
                 ""},
        TornTail{"RecordLackingItsLastBlank", kEarlierResults + "\n",
                 kRecord.substr(1, kRecord.size() - 2), kEarlierHistory, ""},
        TornTail{"WholeRecordWithoutNewlineIsKept", kEarlierResults + kRecord, "", kEarlierHistory,
                 ""},
        TornTail{"HeaderCutInALine", kEarlierResults + kClosing + "\n", "begin pain",
                 kEarlierHistory, ""},
        TornTail{"ErrorLineCut", kEarlierResults + "\n", "combination 12) error not",
                 kEarlierHistory, ""},
        TornTail{"OnlyATornLine", "", "17) NOT ALL SYM", "", ""},
        TornTail{"BlockCutInItsFirstLine", kEarlierResults, "", kEarlierHistory,
                 kBlock.substr(0, 10)},
        TornTail{"BlockOfOneLine", kEarlierResults, "", kEarlierHistory,
                 kBlock.substr(0, kBlock.find('\n') + 1)},
        TornTail{"BlockCutInItsPosition", kEarlierResults, "", kEarlierHistory,
                 kBlock.substr(0, kBlock.find("current pos") + 13)},
        TornTail{"BlockOfSixLines", kEarlierResults, "", kEarlierHistory,
                 kBlock.substr(0, kBlock.size() - 5)},
        TornTail{"BlockLackingItsLastNewline", kEarlierResults, "", kEarlierHistory,
                 kBlock.substr(0, kBlock.size() - 1)},
        TornTail{"OnlyATornBlock", kEarlierResults, "", "", kBlock.substr(0, 40)},
        TornTail{"BothTorn", kEarlierResults + "\n", "9", kEarlierHistory, "=====cut"},
        TornTail{"ClosingLineWithoutItsNewline", kEarlierResults + "\n",
                 "calculate_mthrded() ended ", kEarlierHistory, ""},
        TornTail{"BlockCutAfterAWholeLine", kEarlierResults, "", kEarlierHistory,
                 kBlock.substr(0, kBlock.find("current pos\n") + 12)},
        TornTail{"NulTailAfterWholeLines", kEarlierResults + kClosing, kNuls, kEarlierHistory, ""},
        TornTail{"NulTailAfterATornRecord", kEarlierResults + "\n", kRecord.substr(1, 60) + kNuls,
                 kEarlierHistory, ""},
        TornTail{"NulTailAfterATornBlock", kEarlierResults, "", kEarlierHistory,
                 kBlock.substr(0, 100) + kNuls}),
    [](const testing::TestParamInfo<TornTail>& info) { return std::string(info.param.name); });

// Records of one run of all threads, with the (timing-dependent) numbers
// replaced by 0.
std::string without_record_numbers(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    std::int32_t number = 0;
    std::int64_t index = 0;
    if (parse_record(line, &number, &index)) {
      out += "0";
      out += line.substr(line.find(')'));
    } else {
      out += line;
    }
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

// Eight busy threads print thousands of progress lines at once: every line
// on the console is whole and each thread's lines come in its own order.
// Every file but the record numbers is determined, so it is compared whole.
TEST(EndToEnd, BusyRunKeepsEveryConsoleLineWholeAndEveryFileExact) {
  const std::int64_t base = 32000000000000;
  const std::int64_t width = 200000000000;
  TempDir dir;
  std::vector<std::vector<std::string>> consoles;
  std::map<std::string, std::string> expected;
  for (int thread = 0; thread < kThreads; ++thread) {
    const std::int64_t begin = base + thread;
    const std::int64_t end = begin + width;
    dir.write(state_name(thread), state_text(begin, begin, end));
    consoles.push_back(solo_console(thread, begin, begin, end));
    expected[results_name(thread)] =
        without_record_numbers(solo_results(thread, begin, begin, end, valid_in_share(begin, end)));
    expected[history_name(thread)] = solo_history(thread, begin, begin, end);
    expected[state_name(thread)] = state_text(begin, last_save_point(begin, end), end);
  }
  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  expect_console(run.out, consoles);
  std::map<std::string, std::string> actual = folder_files(dir);
  for (int thread = 0; thread < kThreads; ++thread) {
    actual[results_name(thread)] = without_record_numbers(actual[results_name(thread)]);
  }
  for (const auto& [name, content] : expected) expect_same_text(actual[name], content, name);
  EXPECT_EQ(actual.size(), expected.size());
}

}  // namespace
