// The results file's audit on small texts: each kind of problem and note it
// finds, where it finds it, and what it counts (the starts, the records of
// each valid painting) for the thread's audit.
#include "check/results_audit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/built_in_graph.h"
#include "support/expected_files.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

constexpr std::int64_t kBegin = 4060219978160;
constexpr std::int64_t kEnd = kBegin + 3000000000;

const std::vector<std::int64_t>& valid() {
  static const std::vector<std::int64_t> indices = valid_in_share(kBegin, kEnd);
  return indices;
}
std::int64_t v(size_t i) { return valid().at(i); }

// Thread 0 running alone from `current`: records v(from) .. v(to - 1), their
// check numbers those of its iterations.
std::string records(std::int64_t current, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) {
    text += record_line(static_cast<std::int32_t>((v(i) - current) / kThreads + 1), v(i));
  }
  return text;
}

std::string start(std::int64_t current, size_t from, size_t to) {
  return results_header(0, kBegin, current, kEnd) + records(current, from, to);
}

struct Audited {
  ResultsAudit audit;
  std::string problems;
  std::string notes;
};

Audited audit_text(const std::string& text) {
  TempDir dir;
  dir.write("results1.txt", text);
  ProblemList problems("results1.txt");
  Audited audited{
      audit_results((dir / "results1.txt").string(), built_in_graph(), 0, kThreads, problems), "",
      ""};
  problems.append_problems(audited.problems);
  problems.append_notes(audited.notes);
  return audited;
}

// How many records the audit counted for valid painting `index`.
std::uint32_t records_of(const ResultsAudit& audit, std::int64_t index) {
  return static_cast<std::uint32_t>(
      std::count(audit.recorded.begin(), audit.recorded.end(), index));
}

TEST(ResultsAudit, JudgesEveryKindOfLine) {
  const std::int64_t other_walk = valid_in_share(kBegin + 1, kEnd).at(0);
  // Line 7 is the first record's: a blank, five header lines, the blank its
  // newline leaves.
  const struct {
    const char* name;
    std::string text;
    std::string problems;
    std::string notes;
  } cases[] = {
      {"a whole start, closed", start(kBegin, 0, 10) + kClosing, "", ""},
      {"a resume that repeats a stretch", start(kBegin, 0, 10) + start(v(5), 5, 12) + kClosing, "",
       ""},
      {"a line the program does not write", start(kBegin, 0, 3) + "\nchecked by hand",
       "results1.txt:10: not a line this program writes\n", ""},
      {"a record of another walk", start(kBegin, 0, 3) + record_line(999, other_walk),
       "results1.txt:10: painting " + std::to_string(other_walk) +
           " is not on the walk of this start (" + std::to_string(kBegin) + " + 8k)\n",
       ""},
      {"a record past its start's range",
       start(kBegin, 0, 3) + record_line(999, valid_in_share(kEnd, kEnd + 100000000000).at(0)),
       "results1.txt:10: painting " +
           std::to_string(valid_in_share(kEnd, kEnd + 100000000000).at(0)) +
           " lies outside the range " + std::to_string(kBegin) + " .. " + std::to_string(kEnd) +
           " that the header at line 2 declares\n",
       ""},
      {"records out of order", start(kBegin, 0, 3) + records(kBegin, 1, 2),
       "results1.txt:10: painting " + std::to_string(v(1)) + " comes after painting " +
           std::to_string(v(2)) + ", out of index order\n",
       ""},
      {"a record before any header", records(kBegin, 0, 1) + start(kBegin, 1, 2),
       "results1.txt:2: a record outside any start's stretch (no header before it)\n", ""},
      {"an error line in a stretch of indices at or above zero",
       start(kBegin, 0, 2) + error_line(5),
       "results1.txt:9: an error line in a stretch that checks no index below zero\n", ""},
      {"a closing line outside a start", kClosing,
       "results1.txt:2: a closing line outside any start's stretch\n", ""},
      {"a header missing its positions line",
       results_header(0, kBegin, kBegin, kEnd)
               .substr(0, results_header(0, kBegin, kBegin, kEnd).find("begin/currpos")) +
           "begin/currpos here\n",
       "results1.txt:5: the header that starts at line 2 has no \"begin/currpos ...\" here\n"
       "results1.txt:5: not a line this program writes\n",
       ""},
      // A range set by hand on another walk is a start like any other.
      {"a start off the first start's walk", start(kBegin, 0, 2) + results_header(0, 1, 1, 9), "",
       ""},
      {"a torn record at the end", start(kBegin, 0, 3) + record_line(9, v(3)).substr(0, 40), "",
       "note: results1.txt:10: a torn line at the end, which the next start cuts\n"},
      {"NUL bytes at the end", start(kBegin, 0, 3) + "\n" + std::string(300, '\0'), "",
       "note: results1.txt:10: 300 NUL bytes at the end (what a power failure can leave), which "
       "the next start cuts\n"},
      {"a header cut short at the end",
       start(kBegin, 0, 3) + "\n" +
           results_header(0, kBegin, v(3), kEnd)
               .substr(1, results_header(0, kBegin, v(3), kEnd).find('\n', 1)),
       "",
       "note: results1.txt:10: a header cut short at the end, which the next start follows with "
       "its own\n"},
      // A file cut there, and the next start's header after it.
      {"a header cut short, then a start",
       start(kBegin, 0, 3) + "\n" +
           results_header(0, kBegin, v(3), kEnd)
               .substr(1, results_header(0, kBegin, v(3), kEnd).find('\n', 1)) +
           results_header(0, kBegin, v(3), kEnd),
       "", "note: results1.txt:10: a header cut short (a start was stopped while writing it)\n"},
  };
  for (const auto& row : cases) {
    const Audited audited = audit_text(row.text);
    EXPECT_EQ(audited.problems, row.problems) << row.name;
    EXPECT_EQ(audited.notes, row.notes) << row.name;
  }
}

// What the thread's audit builds on: the starts as their headers declare
// them, and the records of each valid painting, repeats included.
TEST(ResultsAudit, CountsTheStartsAndTheRecordsOfEachPainting) {
  const Audited audited = audit_text(start(kBegin, 0, 10) + start(v(5), 5, 12) + kClosing);
  EXPECT_EQ(audited.problems, "");
  ASSERT_EQ(audited.audit.runs.size(), 2u);
  EXPECT_EQ(audited.audit.runs[0].current, kBegin);
  EXPECT_FALSE(audited.audit.runs[0].closed);
  EXPECT_EQ(audited.audit.runs[1].current, v(5));
  EXPECT_EQ(audited.audit.runs[1].end, kEnd);
  EXPECT_TRUE(audited.audit.runs[1].closed);
  EXPECT_EQ(records_of(audited.audit, v(0)), 1u);
  EXPECT_EQ(records_of(audited.audit, v(5)), 2u);
  EXPECT_EQ(records_of(audited.audit, v(9)), 2u);
  EXPECT_EQ(records_of(audited.audit, v(11)), 1u);
  EXPECT_EQ(records_of(audited.audit, v(12)), 0u);
}

}  // namespace
