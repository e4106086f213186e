// The history log's audit on logs written here block by block: the
// predicted blocks are compared whole, so the cases are those where the
// prediction must change (a position that gains a digit, a window's edge, a
// resume) or must not be taken for a block (damage, another thread, a torn
// end).
#include "check/history_audit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/expected_files.h"
#include "support/temp_dir.h"
#include "sys/append_file.h"

namespace {

constexpr int kThread = 3;
constexpr std::int64_t kStep = 25600000;  // the save period times the stride
constexpr std::int64_t kEnd = 101559956668416;

// The blocks of `count` save points of thread kThread from `first` on.
std::string blocks(std::int64_t first, std::int64_t count, std::int64_t begin = kThread) {
  std::string text;
  for (std::int64_t i = 0; i < count; ++i) {
    text += e2e::history_block(kThread, begin, first + i * kStep, kEnd);
  }
  return text;
}

struct Audited {
  HistoryAudit audit;
  std::string problems;
  std::string notes;
};

Audited audit_log(const std::string& text) {
  TempDir dir;
  dir.write("log_ini3.txt", text);
  ProblemList problems("log_ini3.txt");
  Audited audited{audit_history((dir / "log_ini3.txt").string(), kThread, kStep, problems), "", ""};
  problems.append_problems(audited.problems);
  problems.append_notes(audited.notes);
  return audited;
}

TEST(HistoryAudit, PositionsThatGainDigitsAndLogsLongerThanTheWindowAreWhole) {
  // From 3 to past 10^11: every count of digits from 1 to 12, and about
  // 3 MB of blocks, more than two windows of 1 MiB.
  const std::int64_t count = 20000;
  const Audited audited = audit_log(blocks(kThread, count));
  EXPECT_EQ(audited.problems, "");
  EXPECT_EQ(audited.notes, "");
  EXPECT_EQ(audited.audit.blocks, static_cast<size_t>(count));
  ASSERT_EQ(audited.audit.runs.size(), 1u);
  EXPECT_TRUE(audited.audit.runs[0].holds(kThread + 17 * kStep, kStep));
  EXPECT_FALSE(audited.audit.runs[0].holds(kThread + 17 * kStep + 8, kStep));
  EXPECT_FALSE(audited.audit.runs[0].holds(kThread + count * kStep, kStep));
}

TEST(HistoryAudit, JudgesEachKindOfBlockThatIsNotThePredictedOne) {
  const std::string block_at_10 = e2e::history_block(kThread, kThread, kThread + 10 * kStep, kEnd);
  const std::string cut = block_at_10.substr(0, block_at_10.find("current pos")) +
                          block_at_10.substr(block_at_10.find("end interval pos"));
  const struct {
    const char* name;
    std::string log;
    std::string problems;
    std::string notes;
  } cases[] = {
      {"a resume at a logged position", blocks(kThread, 20) + blocks(kThread + 5 * kStep, 30), "",
       ""},
      {"a fresh start over the same walk", blocks(kThread, 20) + blocks(kThread, 3), "", ""},
      {"a start at a position no block holds",
       blocks(kThread, 20) + blocks(kThread + 25 * kStep, 3), "",
       "note: log_ini3.txt:141: a start at position 640000003 that no earlier save point holds: "
       "set by hand, or gone back to for missing records\n"},
      {"a block of another thread",
       blocks(kThread, 2) + e2e::history_block(2, 2, 2 + 2 * kStep, kEnd) +
           blocks(kThread + 3 * kStep, 2),
       "log_ini3.txt:15: a history block of thread #2, not of thread #3\n", ""},
      {"a block cut in the middle", blocks(kThread, 10) + cut + blocks(kThread + 11 * kStep, 5),
       "log_ini3.txt:71: a history block cut short or damaged\n", ""},
      {"a torn block at the end", blocks(kThread, 4) + block_at_10.substr(0, 70), "",
       "note: log_ini3.txt:29: a torn history block at the end, which the next start cuts\n"},
      {"a line of notes between blocks",
       blocks(kThread, 4) + "checked by hand\n" + blocks(kThread + 4 * kStep, 1),
       "log_ini3.txt:29: not a line of a history block of thread #3\n", ""},
      {"text without a newline at the end", blocks(kThread, 4) + "checked",
       "log_ini3.txt:29: ends in text this program did not write (a start refuses the log)\n", ""},
      {"a position past the end", blocks(kEnd + 3, 1),
       "log_ini3.txt:1: position 101559956668419 is outside its range 3 .. 101559956668416\n", ""},
  };
  for (const auto& row : cases) {
    const Audited audited = audit_log(row.log);
    EXPECT_EQ(audited.problems, row.problems) << row.name;
    EXPECT_EQ(audited.notes, row.notes) << row.name;
  }
}

// The audit reads a log forwards, a start reads it backwards: both must see
// the same runs, or the two would judge the same folder differently.
TEST(HistoryAudit, SeesTheRunsAStartSees) {
  const std::string logs[] = {
      blocks(kThread, 20) + blocks(kThread + 5 * kStep, 30),
      blocks(kThread, 20) + blocks(kThread, 3),
      blocks(kThread, 20) + blocks(kThread + 25 * kStep, 3) + blocks(kThread + 27 * kStep, 1),
      blocks(kThread, 4000) + blocks(kThread + 3999 * kStep, 2, 7),
  };
  for (const std::string& log : logs) {
    const Audited audited = audit_log(log);
    TempDir dir;
    dir.write("log_ini3.txt", log);
    AppendFile file;
    ASSERT_TRUE(file.open((dir / "log_ini3.txt").string(), OpenMode::kIfPresent));
    const std::optional<std::vector<LoggedRun>> runs = read_history_runs(file, kThread, kStep);
    ASSERT_TRUE(runs.has_value());
    ASSERT_EQ(runs->size(), audited.audit.runs.size());
    for (size_t i = 0; i < runs->size(); ++i) {
      const LoggedRun& seen = (*runs)[i];
      const LoggedRun& audited_run = audited.audit.runs[i];
      EXPECT_EQ(seen.first, audited_run.first) << i;
      EXPECT_EQ(seen.last, audited_run.last) << i;
      EXPECT_EQ(seen.begin, audited_run.begin) << i;
      EXPECT_EQ(seen.end, audited_run.end) << i;
    }
  }
}

}  // namespace
