#include "enumerate/results_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "enumerate/combination_index.h"

namespace {

constexpr std::int64_t kFirstValid = 4060219978160;

struct RecordFixture : ::testing::Test {
  RecordFixture() {
    painter.init_graph();
    assign_digits(painter, kFirstValid, digit_powers(painter));
  }

  cPainter painter;
};

}  // namespace

TEST_F(RecordFixture, WholeRecordsAreTold) {
  std::string written;
  append_record(written, 517, true, painter);
  const std::string record = written.substr(1);
  const LineShape shape = record_shape(painter);
  EXPECT_EQ(shape.match(record), TextMatch::kWhole);
  for (size_t cut : {size_t{0}, size_t{3}, size_t{40}, record.size() - 2, record.size() - 1}) {
    EXPECT_EQ(shape.match(record.substr(0, cut)), TextMatch::kStart) << cut;
  }
  EXPECT_EQ(shape.match(record + "x"), TextMatch::kNone);
  // A painting that uses every symbol has no flag.
  std::string unflagged;
  append_record(unflagged, -12, false, painter);
  EXPECT_EQ(shape.match(unflagged.substr(1)), TextMatch::kWhole);
}

// A start cuts a torn line of the thread's own text and keeps whole lines;
// text after the last newline that is not the start of a line the thread
// writes is foreign: nothing is kept or cut, the file is refused.
TEST_F(RecordFixture, ATornLineOfOursIsCutAndForeignTextIsRefused) {
  std::string written;
  append_record(written, -517, true, painter);
  const std::string record = written.substr(1);
  std::string unflagged;
  append_record(unflagged, 2147483647, false, painter);
  const std::string header = "begin/currpos 0 / 0 number of steps of calculation = 8\n";
  const std::string notes = "my notes\n";
  constexpr std::optional<size_t> kRefused;
  struct Case {
    std::string tail;
    bool from_start;
    std::optional<size_t> keep;
  };
  const Case cases[] = {
      {header, true, header.size()},                                      // ends on a line
      {header + "\n" + record, true, header.size() + 1 + record.size()},  // whole record last
      {header + unflagged, true, header.size() + unflagged.size()},       // one without the flag
      {header + "\n" + record.substr(0, 50), true, header.size() + 1},    // torn record
      {header + "\n-", true, header.size() + 1},                          // a number's sign
      {notes + "calculate_mth", true, notes.size()},                      // torn closing line
      {notes + "calculate_mthrded() ended ", true, notes.size()},         // all but its newline
      {notes + "begin painting cGrawitaHedra graph ", true, notes.size()},
      {notes + "preparing 8 thr", true, notes.size()},
      {notes + "tread 4 started", true, notes.size()},  // thread index 3
      {notes + " number of steps of calculation in ini", true, notes.size()},
      {notes + "begin/currpos -9223372036854775808 / 92233720368547758", true, notes.size()},
      {notes + "begin/currpos 1 / 2 number of steps of calculation = 3", true, notes.size()},
      {notes + "combination -2147483648) error not", true, notes.size()},
      {"torn", false, kRefused},  // no newline in the window: longer than any line of ours
      // Foreign text after the last newline.
      {"a single line of precious text, no newline", true, kRefused},
      {"my notes\nline two without newline", true, kRefused},
      {notes + "tread 5 started", true, kRefused},  // another thread's
      {notes + "preparing 9", true, kRefused},
      {notes + "begin painting another graph", true, kRefused},
      {notes + "begin/currpos 007", true, kRefused},  // a leading zero
      {notes + "begin/currpos 9223372036854775808", true, kRefused},
      {notes + "combination 2147483648)", true, kRefused},
      {notes + "-0) NOT", true, kRefused},
      {notes + record.substr(0, 40) + "Q", true, kRefused},
      {notes + record + " ", true, kRefused},
      {notes + "calculate_mthrded() ended  ", true, kRefused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kept_results_length(c.tail, c.from_start, painter, 3, 8), c.keep) << c.tail;
  }
}
