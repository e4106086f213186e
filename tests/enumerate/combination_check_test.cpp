/*
 * Drives cPainter::check_combination on paintings spelled by assign_digits and checks both its
 * verdict and the text it leaves in the results file. Each fixture opens a fresh results file in a
 * temporary folder and resets the shared combination_count, so record numbers start from whatever
 * value a test sets. The results reach the file only when results() calls write_out, after the
 * check has run.
 */
#include "enumerate/combination_check.h"

#include <gtest/gtest.h>

#include <limits>

#include "enumerate/combination_index.h"
#include "model/painter.h"
#include "support/temp_dir.h"

namespace {

// A painter whose results file lies in a temporary folder.
struct CheckFixture : ::testing::Test {
  CheckFixture() {
    painter.init_graph();
    // With the autoflush threshold at the largest size_t, nothing is written out on its own, so
    // results() sees exactly what the checks queued.
    painter.results.set_autoflush_bytes(std::numeric_limits<size_t>::max());
    EXPECT_TRUE(painter.results.open((folder / "results.txt").string(), OpenMode::kCreate));
    powers = digit_powers(painter);
    // The counter is shared by every check; without this reset, numbering would carry over from
    // one test to the next.
    combination_count = 0;
  }
  // What the checks wrote so far.
  std::string results() {
    EXPECT_TRUE(painter.results.write_out());
    return folder.read("results.txt");
  }

  TempDir folder;
  cPainter painter;
  std::vector<std::int64_t> powers;
};

constexpr std::int64_t kFirstValid = 4060219978160;

}  // namespace

TEST_F(CheckFixture, AllMIsRejectedSilentlyButCounted) {
  assign_digits(painter, 0, powers);
  EXPECT_FALSE(painter.check_combination());
  EXPECT_EQ(results(), "");
  // Index 0 sets every link to 0; the rejection writes nothing, yet it still advances the counter.
  EXPECT_EQ(combination_count.load(), 1);
}

TEST_F(CheckFixture, ValidPaintingWritesOneRecordLine) {
  // The check adds one before it numbers the record, so 516 yields the line that opens with
  // "517)".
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
  // -1 marks link 17 as unassigned; the error line carries the count 1.
  painter.links[17].value = -1;
  EXPECT_FALSE(painter.check_combination());
  EXPECT_EQ(results(), "\ncombination 1) error not attributed link found\n");
}

TEST_F(CheckFixture, FirstNodeDecidesBetweenDuplicateAndUnassigned) {
  assign_digits(painter, kFirstValid, powers);
  painter.links[1].value = painter.links[0].value;  // duplicate at X
  painter.links[17].value = -1;                     // missing at Z and O, examined later
  EXPECT_FALSE(painter.check_combination());
  // Nothing is written: the duplicate rejects the painting before the unassigned link could
  // produce its error line.
  EXPECT_EQ(results(), "");
}

TEST_F(CheckFixture, NumbersWrapAroundAsSigned32Bit) {
  combination_count = std::numeric_limits<std::int32_t>::max();
  assign_digits(painter, kFirstValid, powers);
  painter.check_combination();
  // One above the largest int32 wraps to the smallest 32-bit value.
  EXPECT_TRUE(results().starts_with("\n-2147483648) ")) << results();
  // A run of checks drawn together ends on the number the last of them gets.
  combination_count = -3;
  // -3 + 5 = 2.
  EXPECT_EQ(draw_check_numbers(5), 2);
  // 2 + 2^32 + 1 wraps modulo 2^32 to 3.
  EXPECT_EQ(draw_check_numbers((std::uint64_t{1} << 32) + 1), 3);
}
