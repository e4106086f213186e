#include "enumerate/combination_check.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/temp_dir.h"

namespace {

// A painter whose results stay in memory: its file is never opened.
struct CheckFixture : ::testing::Test {
  CheckFixture() {
    painter.init_graph();
    painter.results.set_autoflush_bytes(std::numeric_limits<size_t>::max());
    powers = digit_powers(painter);
    combination_count = 0;
  }
  std::string results() const { return const_cast<cPainter&>(painter).results.buffer(); }

  cPainter painter;
  std::vector<std::int64_t> powers;
};

constexpr std::int64_t kFirstValid = 4060219978160;

}  // namespace

TEST_F(CheckFixture, DigitsOfAnIndexGoToTheLinksLeastSignificantFirst) {
  assign_digits(painter, 0, powers);
  for (const cLink& link : painter.links) EXPECT_EQ(link.value, 0);
  assign_digits(painter, 1, powers);
  EXPECT_EQ(painter.links[0].value, 1);
  EXPECT_EQ(painter.links[1].value, 0);
  assign_digits(painter, powers[17], powers);
  EXPECT_EQ(painter.links[17].value, 1);
  EXPECT_EQ(painter.links[16].value, 0);
  EXPECT_EQ(powers[18], 101559956668416);
  // Past the last combination the paintings repeat.
  assign_digits(painter, powers[18] + 7, powers);
  EXPECT_EQ(painter.links[0].value, 1);
  EXPECT_EQ(painter.links[1].value, 1);
  // Below zero the digits are zero or negative.
  assign_digits(painter, -7, powers);
  EXPECT_EQ(painter.links[0].value, -1);
  EXPECT_EQ(painter.links[1].value, -1);
}

TEST_F(CheckFixture, AllMIsRejectedSilentlyButCounted) {
  assign_digits(painter, 0, powers);
  EXPECT_FALSE(painter.check_combination());
  EXPECT_EQ(results(), "");
  EXPECT_EQ(combination_count.load(), 1);
}

TEST_F(CheckFixture, ValidPaintingWritesOneRecordLine) {
  combination_count = 516;
  assign_digits(painter, kFirstValid, powers);
  ASSERT_TRUE(painter.check_combination());
  EXPECT_EQ(results(),
            "\n517) NOT ALL SYMBOLS USED |name XA a = N | name XB a = V | name XC a = F | "
            "name XD a = T | name AB a = U | name BC a = M | name CD a = U | name DA a = M | "
            "name AZ a = F | name BZ a = T | name CZ a = N | name DZ a = V | name XO a = U | "
            "name BO a = F | name AO a = T | name DO a = N | name CO a = V | name ZO a = M | ");
}

TEST_F(CheckFixture, UnassignedLinkWritesTheErrorLine) {
  assign_digits(painter, kFirstValid, powers);
  painter.links[17].value = -1;
  EXPECT_FALSE(painter.check_combination());
  EXPECT_EQ(results(), "\ncombination 1) error not attributed link found\n");
}

TEST_F(CheckFixture, FirstNodeDecidesBetweenDuplicateAndUnassigned) {
  assign_digits(painter, kFirstValid, powers);
  painter.links[1].value = painter.links[0].value;  // duplicate at X
  painter.links[17].value = -1;                     // missing at Z and O, examined later
  EXPECT_FALSE(painter.check_combination());
  EXPECT_EQ(results(), "");
}

TEST_F(CheckFixture, NumbersWrapAroundAsSigned32Bit) {
  combination_count = std::numeric_limits<std::int32_t>::max();
  assign_digits(painter, kFirstValid, powers);
  painter.check_combination();
  EXPECT_TRUE(results().starts_with("\n-2147483648) ")) << results();
  // A run of checks drawn together ends on the number the last of them gets.
  combination_count = -3;
  EXPECT_EQ(draw_check_numbers(5), 2);
  EXPECT_EQ(draw_check_numbers((std::uint64_t{1} << 32) + 1), 3);
}

TEST_F(CheckFixture, WholeRecordsAreTold) {
  assign_digits(painter, kFirstValid, powers);
  painter.check_combination();
  const std::string record = results().substr(1);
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
