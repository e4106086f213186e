#include "enumerate/results_record.h"

#include <gtest/gtest.h>

#include <cstdint>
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
  EXPECT_TRUE(is_whole_record(record, painter));
  for (size_t cut : {size_t{0}, size_t{3}, size_t{40}, record.size() - 2, record.size() - 1}) {
    EXPECT_FALSE(is_whole_record(record.substr(0, cut), painter)) << cut;
  }
  EXPECT_FALSE(is_whole_record(record + "x", painter));

  struct Case {
    std::string tail;
    bool from_start;
    size_t keep;
  };
  const std::string header = "begin/currpos 0 / 0 number of steps of calculation = 8\n";
  const Case cases[] = {
      {header, true, header.size()},                                      // ends on a line
      {header + "\n" + record, true, header.size() + 1 + record.size()},  // whole record last
      {header + "\n" + record.substr(0, 50), true, header.size() + 1},    // torn record cut
      {header + "\ncalculate_mth", true, header.size() + 1},              // torn closing line
      {"garbage", true, 0},                                               // a file of one torn line
      {"no newline seen in window", false, 25},                           // not ours to judge
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whole_results_length(c.tail, c.from_start, painter), c.keep) << c.tail;
  }
}
