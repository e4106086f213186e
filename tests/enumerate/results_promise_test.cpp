#include "enumerate/results_promise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "enumerate/combination_index.h"
#include "enumerate/history_runs.h"
#include "enumerate/valid_search.h"
#include "support/built_in_graph.h"
#include "support/expected_files.h"
#include "support/temp_dir.h"
#include "sys/append_file.h"

namespace {

using namespace e2e;

constexpr std::int64_t kFirstValid = 4060219978160;
constexpr std::int64_t kLastValid = 97499736690255;

// The valid paintings of thread 0's walk over a dense stretch: 84 of them.
const std::vector<std::int64_t>& walk() {
  static const std::vector<std::int64_t> valid =
      valid_in_share(kFirstValid, kFirstValid + 3000000000);
  return valid;
}

std::int64_t v(size_t i) { return walk().at(i); }

// A run of thread 0 from `start` that recorded the walk's paintings
// v(from) .. v(to - 1).
std::string run(std::int64_t start, size_t from, size_t to) {
  std::string text = results_header(0, kFirstValid, start, kFirstValid + 3000000000);
  for (size_t i = from; i < to; ++i) text += record_line(static_cast<std::int32_t>(i + 1), v(i));
  return text;
}

// The log of runs that saved at every index of the walk (a save period of
// 1): from `first` to `last`, each begun as the manual advises, its begin
// where it started (with so short a period, any other begin would explain
// every index after it).
LoggedRun logged(std::int64_t first, std::int64_t last) {
  return LoggedRun{first, last, first, kFirstValid + 3000000000};
}
constexpr std::int64_t kStep = 8;

struct PromiseCase {
  const char* name;
  std::string text;  // the results file
  std::vector<LoggedRun> log;
  std::int64_t position;
  std::optional<std::int64_t> last_valid;
  bool kept;
  std::int64_t resume;
};

void PrintTo(const PromiseCase& row, std::ostream* out) { *out << row.name; }

class ResultsPromiseTest : public testing::TestWithParam<PromiseCase> {};

// Each file is read in pieces of several sizes, so that lines are split
// across reads in every way.
TEST_P(ResultsPromiseTest, TellsWhetherTheFileHoldsTheLastDueValidPaintingBelowThePosition) {
  const PromiseCase& row = GetParam();
  TempDir dir;
  dir.write("results1.txt", row.text);
  for (size_t read_bytes : {size_t{7}, size_t{250}, kPromiseReadBytes}) {
    AppendFile results;
    ASSERT_TRUE(results.open((dir / "results1.txt").string(), OpenMode::kIfPresent));
    // Begin and current alike: only the log explains the position.
    ThreadFolder folder;
    folder.begin = row.position;
    folder.position = row.position;
    folder.end = kFirstValid + 3000000000;
    folder.reached = row.position;
    folder.runs = row.log;
    const std::optional<ResultsPromise> verdict =
        judge_results_promise(results, folder, built_in_graph(), 8, kStep, read_bytes);
    ASSERT_TRUE(verdict.has_value()) << read_bytes;
    EXPECT_EQ(verdict->last_valid, row.last_valid) << read_bytes;
    EXPECT_EQ(verdict->kept, row.kept) << read_bytes;
    EXPECT_EQ(verdict->resume, row.resume) << read_bytes;
  }
  EXPECT_EQ(dir.read("results1.txt"), row.text) << "the file must not change";
}

// A record of thread 1's walk, a valid painting of thread 0's walk past the
// position, a record spelling an invalid painting of the walk, notes, an
// error line and a header of a hand-set range on another walk: none of
// them is a record of the walk below the position.
std::string noise() {
  const std::int64_t other_walk = valid_in_share(kFirstValid + 1, kFirstValid + 3000000000).at(0);
  EXPECT_FALSE(is_valid_painting(v(19) + 8));
  return record_line(7, other_walk) + record_line(8, v(60)) + record_line(9, v(19) + 8) +
         "\nmy notes on this run\n" + error_line(10) +
         results_header(0, kFirstValid + 3, kFirstValid + 3, kFirstValid + 99) + record_line(11, 4);
}

INSTANTIATE_TEST_SUITE_P(
    ResultsPromise, ResultsPromiseTest,
    testing::Values(
        PromiseCase{"RecordAtTheEnd",
                    run(kFirstValid, 0, 20),
                    {logged(kFirstValid, v(20))},
                    v(20),
                    v(19),
                    true,
                    v(20)},
        PromiseCase{"RecordsPastThePositionAndTheClosingLine",
                    run(kFirstValid, 0, 84) + kClosing,
                    {logged(kFirstValid, v(83))},
                    v(39) + 8,
                    v(39),
                    true,
                    v(39) + 8},
        // A kill after the checkpoint at v(20): the resume walked v(20) ..
        // v(23) again, was killed before its first checkpoint, and so was the
        // next one, before it recorded anything.
        PromiseCase{"RecordInAnEarlierRunsStretch",
                    run(kFirstValid, 0, 25) + run(v(20), 20, 24) + run(v(20), 20, 20),
                    {logged(kFirstValid, v(24)), logged(v(20), v(23)), logged(v(20), v(20))},
                    v(20),
                    v(19),
                    true,
                    v(20)},
        // Killed at v(30) with v(15) saved, then at v(30) with v(28) saved:
        // v(15) .. v(29) are recorded twice.
        PromiseCase{"RepeatsAfterKills",
                    run(kFirstValid, 0, 26) + run(v(15), 15, 31) + run(v(28), 28, 30),
                    {logged(kFirstValid, v(25)), logged(v(15), v(30)), logged(v(28), v(29))},
                    v(28),
                    v(27),
                    true,
                    v(28)},
        PromiseCase{"ForeignLinesAndOtherWalks",
                    run(kFirstValid, 0, 20) + noise() + kClosing,
                    {logged(kFirstValid, v(20))},
                    v(20),
                    v(19),
                    true,
                    v(20)},
        PromiseCase{"LinesTooLongToBeOurs",
                    std::string(100000, 'x') + "\n" + run(kFirstValid, 0, 20) + "\n" +
                        std::string(70000, 'y') + "\n",
                    {logged(kFirstValid, v(20))},
                    v(20),
                    v(19),
                    true,
                    v(20)},
        // A state file put back to an older save point of the log.
        PromiseCase{"StateAtAnOlderSavePoint",
                    run(kFirstValid, 0, 41),
                    {logged(kFirstValid, v(40))},
                    v(20),
                    v(19),
                    true,
                    v(20)},
        // A copy of the file from before it held v(11) .. v(19).
        PromiseCase{"StaleCopy",
                    run(kFirstValid, 0, 11),
                    {logged(kFirstValid, v(20))},
                    v(20),
                    v(19),
                    false,
                    v(10) + 8},
        PromiseCase{"StaleCopyWithATornLineCut",
                    run(kFirstValid, 0, 11) + "\n",
                    {logged(kFirstValid, v(20))},
                    v(20),
                    v(19),
                    false,
                    v(10) + 8},
        // The copy ends in a run that went on from v(8) and had not reached
        // v(10) and v(11) again: their records from the first run count, so
        // the walk goes on after v(11).
        PromiseCase{"StaleCopyEndingInARepeatedStretch",
                    run(kFirstValid, 0, 12) + run(v(8), 8, 10),
                    {logged(kFirstValid, v(11)), logged(v(8), v(20))},
                    v(20),
                    v(19),
                    false,
                    v(11) + 8},
        PromiseCase{"StaleCopyHoldingNoneOfTheWalk",
                    results_header(0, 0, 0, 0) + noise(),
                    {logged(kFirstValid, v(20))},
                    v(20),
                    v(19),
                    false,
                    kFirstValid},
        // A last start from the range's start that recorded nothing: the
        // records of the first are all there.
        PromiseCase{"AnEmptyRunFromTheRangesStart",
                    run(kFirstValid, 0, 20) + run(kFirstValid, 0, 0),
                    {logged(kFirstValid, v(20))},
                    v(20),
                    v(19),
                    true,
                    v(20)},
        // A deleted file is created empty before the check.
        PromiseCase{
            "DeletedFile", "", {logged(kFirstValid, v(20))}, v(20), v(19), false, kFirstValid},
        // Back to where the log's first run began, also below the first
        // valid painting; below zero, to 0.
        PromiseCase{"DeletedFileOfARunBegunBeforeItsFirstPainting",
                    "",
                    {logged(kFirstValid - 800, v(20))},
                    v(20),
                    v(19),
                    false,
                    kFirstValid - 800},
        PromiseCase{
            "DeletedFileOfARunBegunBelowZero", "", {logged(-1000, v(20))}, v(20), v(19), false, 0},
        // No valid painting due below the position: nothing to check.
        PromiseCase{"NoValidPaintingBelowThePosition",
                    "",
                    {logged(0, kFirstValid)},
                    kFirstValid,
                    std::nullopt,
                    true,
                    kFirstValid},
        PromiseCase{"FreshStart", "", {logged(0, 0)}, 0, std::nullopt, true, 0},
        PromiseCase{"BelowZero", "", {logged(-800, -8)}, -8, std::nullopt, true, -8},
        // Past 6^18 only the paintings below it are checked.
        PromiseCase{"PositionPastThePeriod",
                    run(kFirstValid, 0, 20),
                    {logged(kFirstValid, kCombinations + 80)},
                    kCombinations + 80,
                    valid_in_share(kLastValid - 7 - 100000000000, kCombinations).back(),
                    false,
                    v(19) + 8},
        // A position that nothing explains was set by hand: a start there
        // owes nothing below it but what the log shows walked.
        PromiseCase{"HandSetWithoutALog", "", {}, v(20), std::nullopt, true, v(20)},
        PromiseCase{"HandSetPastAWalkedStretch",
                    run(kFirstValid, 0, 20),
                    {logged(kFirstValid, v(20))},
                    v(50),
                    v(19),
                    true,
                    v(50)},
        PromiseCase{"HandSetPastAWalkedStretchWhoseRecordsAreLost",
                    "",
                    {logged(kFirstValid, v(20))},
                    v(50),
                    v(19),
                    false,
                    kFirstValid},
        PromiseCase{"HandSetBelowTheLoggedRun",
                    "",
                    {logged(v(30), v(40))},
                    v(20),
                    std::nullopt,
                    true,
                    v(20)},
        // A start set by hand past a walked stretch, then saved: both
        // stretches are due, the one between them never was.
        PromiseCase{"PromiseAfterAHandSetJump",
                    run(kFirstValid, 0, 10) + run(v(50), 50, 55),
                    {logged(kFirstValid, v(10)), logged(v(50), v(60))},
                    v(55),
                    v(54),
                    true,
                    v(55)},
        PromiseCase{"TheStretchNeverWalkedIsNotWalkedAgain",
                    run(kFirstValid, 0, 10),
                    {logged(kFirstValid, v(10)), logged(v(50), v(60))},
                    v(55),
                    v(54),
                    false,
                    v(50)},
        PromiseCase{"MissingInTheFirstStretchGoesBackThere",
                    run(kFirstValid, 0, 5),
                    {logged(kFirstValid, v(10)), logged(v(50), v(60))},
                    v(55),
                    v(54),
                    false,
                    v(4) + 8}),
    [](const testing::TestParamInfo<PromiseCase>& info) { return std::string(info.param.name); });

// The last valid painting of a walk below a position, against the check
// itself on every index of sample windows: where valid paintings are
// sparse, around the first and the last one, and in a dense stretch; on
// the eight walks of stride 8, and with stride 1.
TEST(LastValidOfWalk, AgreesWithTheCheckOnEveryIndexOfSampleWindows) {
  cPainter painter;
  painter.init_graph();
  const std::vector<std::int64_t> powers = digit_powers(painter);
  ValidSearch search(painter);
  constexpr std::int64_t kWidth = 8000000;
  for (const std::int64_t start :
       {kFirstValid - kWidth / 2, kLastValid - kWidth / 2, v(40) - kWidth / 2}) {
    std::vector<std::int64_t> valid;
    for (std::int64_t index = start; index < start + kWidth; ++index) {
      assign_digits(painter, index, powers);
      if (painter.check_numbered_combination(0)) valid.push_back(index);
    }
    painter.results.TEST_discard();
    ASSERT_FALSE(valid.empty());
    // Positions at, just past and between the valid paintings, and the
    // window's ends.
    std::vector<std::int64_t> positions = {start, start + 1, start + kWidth};
    for (std::int64_t index : valid) {
      positions.insert(positions.end(), {index, index + 1, index + 9, index + 4000});
    }
    for (const int stride : {8, 1}) {
      for (int remainder = 0; remainder < stride; ++remainder) {
        const std::int64_t first = start + remainder;
        for (std::int64_t before : positions) {
          if (before > start + kWidth) continue;
          std::optional<std::int64_t> expected;
          for (std::int64_t index : valid) {
            if (index >= first && index < before && (index - first) % stride == 0) {
              expected = index;
            }
          }
          EXPECT_EQ(last_valid_of_walk(search, first, before, stride), expected)
              << "walk from " << first << " by " << stride << " below " << before;
        }
      }
    }
  }
}

}  // namespace
