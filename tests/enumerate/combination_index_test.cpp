/*
 * Checks how assign_digits spreads a combination index over the links as base-6 digits, using the
 * place values that digit_powers returns.
 */
#include "enumerate/combination_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct IndexFixture : ::testing::Test {
  IndexFixture() {
    painter.init_graph();
    powers = digit_powers(painter);
  }

  cPainter painter;
  std::vector<std::int64_t> powers;
};

}  // namespace

TEST_F(IndexFixture, DigitsOfAnIndexGoToTheLinksLeastSignificantFirst) {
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
