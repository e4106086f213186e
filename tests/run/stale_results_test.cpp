// A state file the program wrote says that every valid painting of its walk
// from the start that explains it is in the results file. When the results
// file was put back to an older copy, or deleted (with the log or not), the
// next start finds the last of those records missing, says so and goes back
// to the save point before the first one missing: after the resume every
// valid painting of the range is recorded. A state file set
// by hand (nothing in the folder explains it) promises nothing but what the
// log shows walked: the thread starts there, and redoes nothing. After each,
// painter --check finds the folder complete.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected_files.h"
#include "support/painter_message.h"
#include "support/read_back.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

// Thread 0 over a dense stretch: 84 records and 118 save points.
constexpr int kThread = 0;
constexpr std::int64_t kBegin = 4060219978160;
constexpr std::int64_t kEnd = kBegin + 3000000000;

enum class Loss {
  kNone,
  kStaleCopy,
  kDeleted,
  kLogDeletedToo,       // the results file and the log deleted: the state's begin explains it
  kContinuedByHand,     // a run of kBegin .. kHandSet, then the state set to go on to kEnd
  kMovedAheadByHand,    // a run of kBegin .. kHandSet / 2, then the same state
  kSetInAnEmptyFolder,  // only the state file, set by hand
};

// A position set by hand: on the walk, and no save point.
constexpr std::int64_t kHandSet = kBegin + 1500000008;

struct LostRecords {
  const char* name;
  Loss loss;
};

void PrintTo(const LostRecords& row, std::ostream* out) { *out << row.name; }

class StaleResults : public testing::TestWithParam<LostRecords> {};

TEST_P(StaleResults, TheResumeRecordsEveryValidPaintingOfTheRange) {
  const LostRecords& row = GetParam();
  TempDir dir;
  write_idle_states(dir, {kThread});
  const std::vector<std::int64_t> valid = valid_in_share(kBegin, kEnd);
  std::int64_t first_end = kEnd;
  if (row.loss == Loss::kContinuedByHand) first_end = kHandSet;
  if (row.loss == Loss::kMovedAheadByHand) first_end = kBegin + (kHandSet - kBegin) / 16 * 8;
  if (row.loss != Loss::kSetInAnEmptyFolder) {
    dir.write(state_name(kThread), state_text(kBegin, kBegin, first_end));
    ASSERT_EQ(run_painter(dir.path()).exit_code, 0);
  }
  const std::int64_t saved = last_save_point(kBegin, first_end);
  const std::vector<std::int64_t> below = valid_in_share(kBegin, saved);
  ASSERT_GE(below.size(), 20u);

  std::string kept = row.loss == Loss::kSetInAnEmptyFolder ? "" : dir.read(results_name(kThread));
  std::string history =
      row.loss == Loss::kSetInAnEmptyFolder ? "" : dir.read(history_name(kThread));
  std::int64_t resume = saved;
  bool redone = false;
  switch (row.loss) {
    case Loss::kNone:
      ASSERT_EQ(dir.read(state_name(kThread)), state_text(kBegin, saved, kEnd));
      break;
    case Loss::kStaleCopy: {
      // A copy taken when the run had recorded ten paintings.
      const std::string tenth =
          record_line(static_cast<std::int32_t>((below[9] - kBegin) / kThreads + 1), below[9]);
      const size_t at = kept.find(tenth);
      ASSERT_NE(at, std::string::npos);
      kept.resize(at + tenth.size());
      dir.write(results_name(kThread), kept);
      // Back to the save point before the first record missing, so that
      // the walk stays on the range's save points.
      resume = kBegin + (below[9] + kThreads - kBegin) / kSaveDistance * kSaveDistance;
      redone = true;
      break;
    }
    case Loss::kDeleted:
      std::filesystem::remove(dir / results_name(kThread));
      kept.clear();
      resume = kBegin;
      redone = true;
      break;
    case Loss::kLogDeletedToo:
      std::filesystem::remove(dir / results_name(kThread));
      std::filesystem::remove(dir / history_name(kThread));
      kept.clear();
      history.clear();
      resume = kBegin;
      redone = true;
      break;
    case Loss::kContinuedByHand:
    case Loss::kMovedAheadByHand:
    case Loss::kSetInAnEmptyFolder:
      dir.write(state_name(kThread), state_text(kBegin, kHandSet, kEnd));
      resume = kHandSet;
      break;
  }

  const ProgramRun run = run_painter(dir.path());
  if (!redone) {
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, painter_message(results_name(kThread),
                                       "records missing: no record of painting " +
                                           std::to_string(below.back()) +
                                           " below the saved position " + std::to_string(saved) +
                                           "; going back to " + std::to_string(resume)));
  }
  std::map<std::string, std::string> expected = idle_files({kThread});
  if (row.loss != Loss::kSetInAnEmptyFolder) {
    for (int thread = 1; thread < kThreads; ++thread) {
      expected[results_name(thread)] = idle_results(thread) + idle_results(thread);  // two starts
    }
  }
  expected[results_name(kThread)] =
      kept + solo_results(kThread, kBegin, resume, kEnd, valid_in_share(resume, kEnd));
  expected[history_name(kThread)] = history + solo_history(kThread, kBegin, resume, kEnd);
  expected[state_name(kThread)] = state_text(kBegin, last_save_point(resume, kEnd), kEnd);
  expect_folder(dir, expected);
  expect_console(run.out, idle_consoles_but(kThread, solo_console(kThread, kBegin, resume, kEnd)));
  const std::vector<std::int64_t> records = recorded_indices(dir.read(results_name(kThread)));
  const std::set<std::int64_t> recorded(records.begin(), records.end());
  // What is due: the range, less what no start walked.
  std::vector<std::int64_t> due;
  for (std::int64_t index : valid) {
    const bool skipped = index >= first_end && index < kHandSet;
    const bool before_hand_set = row.loss == Loss::kSetInAnEmptyFolder;
    if (skipped || (before_hand_set && index < resume)) {
      EXPECT_FALSE(recorded.contains(index)) << index << " was never due";
      continue;
    }
    EXPECT_TRUE(recorded.contains(index)) << index;
    due.push_back(index);
  }

  // The audit owes exactly what the start owed.
  const ProgramRun check = run_painter(dir.path(), {"--check"});
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_TRUE(check.out.ends_with(
      "complete: all " + std::to_string(due.size()) + " valid paintings of thread 0's walk " +
      std::to_string(row.loss == Loss::kSetInAnEmptyFolder ? resume : kBegin) + " .. " +
      std::to_string(kEnd) + " recorded; 0 problems\n"))
      << check.out;
}

INSTANTIATE_TEST_SUITE_P(
    StaleResults, StaleResults,
    testing::Values(LostRecords{"FileKept", Loss::kNone},
                    LostRecords{"StaleCopyPutBack", Loss::kStaleCopy},
                    LostRecords{"FileDeletedStateKept", Loss::kDeleted},
                    LostRecords{"LogDeletedToo", Loss::kLogDeletedToo},
                    LostRecords{"ContinuedByHand", Loss::kContinuedByHand},
                    LostRecords{"MovedAheadByHand", Loss::kMovedAheadByHand},
                    LostRecords{"SetInAnEmptyFolder", Loss::kSetInAnEmptyFolder}),
    [](const testing::TestParamInfo<LostRecords>& info) { return std::string(info.param.name); });

}  // namespace
