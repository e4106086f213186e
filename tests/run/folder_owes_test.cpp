// What a folder owes, case by case: damage that makes the history log stop
// holding the state's position (a restore of the data files, both deleted,
// a log cut or torn) leaves the state the program's own, so the next start
// says "records missing" and goes back; a walk taken before a hand start on
// another walk, and a range's end after its last save point, stay due; hand
// shapes the rule takes as set by hand run literally and quietly; --check
// gives no false verdict; and two threads never walk the same indices.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/expected_files.h"
#include "support/painter_message.h"
#include "support/read_back.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

using namespace e2e;

// Thread 0 over a dense stretch: 84 records and 118 save points.
constexpr std::int64_t kBegin = 4060219978160;
constexpr std::int64_t kEnd = kBegin + 3000000000;

std::string lines_up_to(const std::string& text, size_t count) {
  size_t at = 0;
  for (size_t i = 0; i < count && at != std::string::npos; ++i) at = text.find('\n', at + 1);
  return at == std::string::npos ? text : text.substr(0, at + 1);
}

// The results text up to and with the record of `index`.
std::string results_through(const std::string& text, std::int64_t index) {
  const std::vector<std::string> lines = lines_of(text);
  std::string kept;
  for (const std::string& line : lines) {
    kept += line + "\n";
    std::int32_t number = 0;
    std::int64_t found = 0;
    if (parse_record(line, &number, &found) && found == index) break;
  }
  return kept;
}

// A folder of thread 0's finished range (the others idle).
void finished_range(const TempDir& dir, std::int64_t begin, std::int64_t end) {
  write_idle_states(dir, {0});
  dir.write(state_name(0), state_text(begin, begin, end));
  ASSERT_EQ(run_painter(dir.path()).exit_code, 0);
}

struct Stretch {
  std::int64_t from;
  std::int64_t to;
};

struct OwedCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  // The next start says "records missing" (exit 1), or runs quietly (exit 0).
  bool redoes;
  // What thread 0 must hold once the folder is run to its end.
  std::vector<Stretch> owed;
};

void PrintTo(const OwedCase& row, std::ostream* out) { *out << row.name; }

class FolderOwes : public testing::TestWithParam<OwedCase> {};

TEST_P(FolderOwes, TheStartAndTheAuditAgreeAndNothingIsLost) {
  const OwedCase& row = GetParam();
  TempDir dir;
  row.prepare(dir);
  if (testing::Test::HasFatalFailure()) return;
  const ProgramRun audit = run_painter(dir.path(), {"--check"});
  const bool audit_misses = audit.out.find(": no record of valid painting ") != std::string::npos;
  EXPECT_EQ(audit_misses, row.redoes) << audit.out;
  EXPECT_EQ(audit.exit_code, row.redoes ? 1 : 0) << audit.out;

  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, row.redoes ? 1 : 0) << run.err;
  EXPECT_EQ(run.err.find(": records missing: ") != std::string::npos, row.redoes) << run.err;
  // A start may go back once a walk: run until one starts quietly.
  for (int again = 0; again < 3 && run_painter(dir.path()).exit_code != 0; ++again) {
  }
  const ProgramRun done = run_painter(dir.path(), {"--check"});
  EXPECT_EQ(done.exit_code, 0) << done.out;
  const std::vector<std::int64_t> records = recorded_indices(dir.read(results_name(0)));
  const std::set<std::int64_t> recorded(records.begin(), records.end());
  for (const Stretch& stretch : row.owed) {
    for (const std::int64_t index : valid_in_share(stretch.from, stretch.to)) {
      EXPECT_TRUE(recorded.contains(index)) << index << " lost";
    }
  }
}

const std::int64_t kStep = kSaveDistance;

// Valid painting `i` of thread 0's walk over the stretch.
std::int64_t valid0(size_t i) {
  static const std::vector<std::int64_t> valid = valid_in_share(kBegin, kEnd);
  return valid.at(i);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, FolderOwes,
    testing::Values(
        // A copy of the results file and the log taken at save point 40 put
        // back over a finished range, the state file kept.
        OwedCase{"ResultsAndLogRestored",
                 [](const TempDir& dir) {
                   finished_range(dir, kBegin, kEnd);
                   const std::int64_t at = kBegin + 40 * kStep;
                   const std::vector<std::int64_t> valid = valid_in_share(kBegin, at);
                   dir.write(results_name(0),
                             results_through(dir.read(results_name(0)), valid.back()));
                   dir.write(history_name(0), lines_up_to(dir.read(history_name(0)), 41 * 7));
                 },
                 true,
                 {{kBegin, kEnd}}},
        OwedCase{"ResultsAndLogDeleted",
                 [](const TempDir& dir) {
                   finished_range(dir, kBegin, kEnd);
                   std::filesystem::remove(dir / results_name(0));
                   std::filesystem::remove(dir / history_name(0));
                 },
                 true,
                 {{kBegin, kEnd}}},
        // The log cut inside its first start's blocks, the results file back
        // to its first start's twentieth record, after a second start.
        OwedCase{"LogCutInsideItsFirstStart",
                 [](const TempDir& dir) {
                   finished_range(dir, kBegin, kEnd);
                   ASSERT_EQ(run_painter(dir.path()).exit_code, 0);
                   const std::vector<std::int64_t> valid = valid_in_share(kBegin, kEnd);
                   dir.write(results_name(0),
                             results_through(dir.read(results_name(0)), valid[19]));
                   const std::string log = dir.read(history_name(0));
                   dir.write(history_name(0), lines_up_to(log, 30 * 7 + 3));
                 },
                 true,
                 {{kBegin, kEnd}}},
        // The log's last block torn: the state is no save point it holds,
        // and the start still checks what it shows walked.
        OwedCase{"LastBlockTornResultsCut",
                 [](const TempDir& dir) {
                   finished_range(dir, kBegin, kEnd);
                   const std::string log = dir.read(history_name(0));
                   dir.write(history_name(0), log.substr(0, log.size() - 40));
                   const std::vector<std::int64_t> valid = valid_in_share(kBegin, kEnd);
                   dir.write(results_name(0),
                             results_through(dir.read(results_name(0)), valid[10]));
                 },
                 true,
                 {{kBegin, kEnd}}},
        // After a finished range, a hand start on walk 4 over the same
        // range, run to its end; then half the results file is lost.
        OwedCase{"AnotherWalkKeepsTheFirstWalkDue",
                 [](const TempDir& dir) {
                   finished_range(dir, kBegin, kEnd);
                   dir.write(state_name(0), state_text(kBegin + 4, kBegin + 4, kEnd + 4));
                   ASSERT_EQ(run_painter(dir.path()).exit_code, 0);
                   const std::string text = dir.read(results_name(0));
                   dir.write(results_name(0), text.substr(0, text.size() / 3));
                 },
                 true,
                 {{kBegin, kEnd}, {kBegin + 4, kEnd + 4}}},
        // A range run to its end whose last record came after its last save
        // point; that record deleted, then a new range on the same walk
        // further on, run to its end.
        OwedCase{"AnEndedRangesTailStaysDue",
                 [](const TempDir& dir) {
                   const std::int64_t end = valid0(40) + 8;
                   finished_range(dir, kBegin, end);
                   std::string text = dir.read(results_name(0));
                   const std::string last = record_line(41, valid0(40));
                   const size_t at = text.find(last.substr(last.find(')')));
                   ASSERT_NE(at, std::string::npos);
                   const size_t line = text.rfind('\n', at);
                   text.erase(line, text.find('\n', at) - line);
                   dir.write(results_name(0), text);
                   dir.write(state_name(0), state_text(valid0(60), valid0(60), kEnd));
                 },
                 true,
                 {{kBegin, valid0(40) + 8}, {valid0(60), kEnd}}},
        // Hand shapes taken as set by hand: nothing is redone.
        OwedCase{"NegativeStart",
                 [](const TempDir& dir) {
                   write_idle_states(dir, {0});
                   dir.write(state_name(0), state_text(-80, -80, 80));
                 },
                 false,
                 {}},
        OwedCase{"EndExtended",
                 [](const TempDir& dir) {
                   finished_range(dir, kBegin, kBegin + 1500000000);
                   const std::vector<std::int64_t> state =
                       history_positions(dir.read(history_name(0)));
                   dir.write(state_name(0), state_text(kBegin, state.back(), kEnd));
                 },
                 false,
                 {{kBegin, kEnd}}},
        OwedCase{"MovedAheadOffTheSavePoints",
                 [](const TempDir& dir) {
                   finished_range(dir, kBegin, kBegin + 1000000000);
                   dir.write(state_name(0), state_text(kBegin, kBegin + 2000000008, kEnd));
                 },
                 false,
                 {{kBegin, kBegin + 1000000000}, {kBegin + 2000000008, kEnd}}}),
    [](const testing::TestParamInfo<OwedCase>& info) { return std::string(info.param.name); });

// A log deleted from a finished folder: the verdict stays the same after a
// run that changed no old record.
TEST(FolderOwesVerdict, StaysTheSameAfterARun) {
  TempDir dir;
  finished_range(dir, kBegin, kEnd);
  std::filesystem::remove(dir / history_name(0));
  const ProgramRun before = run_painter(dir.path(), {"--check"});
  ASSERT_EQ(run_painter(dir.path()).exit_code, 0);
  const ProgramRun after = run_painter(dir.path(), {"--check"});
  EXPECT_EQ(before.exit_code, 0) << before.out;
  EXPECT_EQ(after.exit_code, 0) << after.out;
  const auto verdict = [](const std::string& out) { return lines_of(out).back(); };
  EXPECT_EQ(verdict(before.out), verdict(after.out));
}

// The same range in all eight state files: each thread but the first is
// refused before anything is written, naming the lower thread's file, and
// its files stay as they were; thread 0 walks its range.
TEST(SharedWalks, AThreadOnALowerThreadsIndicesIsRefused) {
  TempDir dir;
  for (int thread = 0; thread < kThreads; ++thread) {
    dir.write(state_name(thread), state_text(kBegin, kBegin, kEnd));
  }
  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 1);
  std::string expected;
  for (int thread = 1; thread < kThreads; ++thread) {
    expected += painter_message(
        state_name(thread), "bad state file: shares indices with current0.ini (both walk " +
                                std::to_string(kBegin) + ", " + std::to_string(kBegin + 8) +
                                ", ... below " + std::to_string(kEnd) + "); give thread " +
                                std::to_string(thread) + " a current of " + std::to_string(thread) +
                                " plus a multiple of 8");
  }
  EXPECT_TRUE(run.err.starts_with(expected)) << run.err;
  for (int thread = 1; thread < kThreads; ++thread) {
    EXPECT_EQ(dir.read(state_name(thread)), state_text(kBegin, kBegin, kEnd));
    EXPECT_FALSE(dir.exists(results_name(thread)));
    EXPECT_FALSE(dir.exists(history_name(thread)));
  }
  EXPECT_EQ(recorded_indices(dir.read(results_name(0))), valid_in_share(kBegin, kEnd));

  // A thread on another thread's walk over a stretch of its own still runs.
  TempDir apart;
  write_idle_states(apart, {0, 1});
  apart.write(state_name(0), state_text(kBegin, kBegin, kBegin + 1000000000));
  apart.write(state_name(1), state_text(kBegin + 1000000000, kBegin + 1000000000, kEnd));
  EXPECT_EQ(run_painter(apart.path()).exit_code, 0);
  EXPECT_EQ(run_painter(apart.path(), {"--check"}).exit_code, 0);
}

// --check judges the folder: two threads owing the same paintings is a
// problem, and its figures count each painting once.
TEST(SharedWalks, TheAuditReportsTwoThreadsOwingTheSamePaintings) {
  TempDir dir;
  finished_range(dir, kBegin, kEnd);
  dir.write(state_name(1), state_text(kBegin, kBegin, kEnd));
  const ProgramRun audit = run_painter(dir.path(), {"--check"});
  EXPECT_EQ(audit.exit_code, 1);
  EXPECT_NE(
      audit.out.find("current1.ini: owes 84 valid paintings that thread 0 owes too (the first: " +
                     std::to_string(valid_in_share(kBegin, kEnd).front()) +
                     "); give thread 1 a current of 1 plus a multiple of 8\n"),
      std::string::npos)
      << audit.out;
  EXPECT_NE(audit.out.find("84 of 84 valid paintings due so far recorded"), std::string::npos)
      << audit.out;
}

}  // namespace
