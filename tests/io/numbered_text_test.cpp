// The number advanced in place must always read as a stream writes it, also
// where it grows a digit, changes sign or nears the 64-bit limits.
#include "io/numbered_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kSaveStep = 25600000;  // 8 threads times the save period

std::string plain(std::int64_t number) {
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Moves `text` through `numbers` as a save point does (the number set, then
// advanced ahead by its last step) and checks the text after every move.
void expect_plain_text(NumberedText& text, const std::vector<std::int64_t>& numbers,
                       const std::string& head, const std::string& tail) {
  for (std::int64_t number : numbers) {
    text.set_number(number);
    ASSERT_EQ(text.number(), number);
    ASSERT_EQ(text.text(), head + plain(number) + tail) << number;
    if (text.advance_by_last_step()) {
      ASSERT_EQ(text.text(), head + plain(text.number()) + tail) << "ahead of " << number;
    }
  }
}

}  // namespace

TEST(NumberedTextTest, ReadsAsAStreamWritesAcrossDigitCountsSignsAndLimits) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> numbers;
  };
  const Case cases[] = {
      {"one more digit by the carry", {99999974, 99999999, 100000000, 100000001, 999, 1000}},
      {"a step longer than the number", {0, 25600000, 51200000, 3, 25600003, 125600003}},
      {"carries through nines", {9999999999999990, 9999999999999999, 10000000000000099}},
      {"steps with zeros below", {1, 1001, 2001, 1000002001, 2000002001}},
      {"backwards and repeated", {500, 400, 400, 1500, 1499, 1499, 0, 0}},
      {"signs", {-25600000, -1, 0, 1, -1, 25600000, -9, 10, -10}},
      {"the 64-bit limits", {kMin, kMin + 1, -1, kMax - 1, kMax, kMin, kMax - 25600000, kMax}},
      {"the last step that fits", {kMax - 2 * kSaveStep, kMax - kSaveStep}},
      {"zero step", {7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NumberedText text("head #", 0, " tail\n");
    expect_plain_text(text, c.numbers, "head #", " tail\n");
  }
  // No head or tail, and tails changed in place.
  NumberedText bare("", -5, "");
  expect_plain_text(bare, {-5, 5, 10, 100}, "", "");
  NumberedText tails("#", 12, " old tail");
  tails.keep_tail(4);
  tails.append_to_tail(" new\n");
  EXPECT_EQ(tails.text(), "#12 old new\n");
  tails.set_number(123);
  EXPECT_EQ(tails.text(), "#123 old new\n");
}

TEST(NumberedTextTest, RefusesToAdvancePastTheLargestNumber) {
  NumberedText text("", kMax - 10, "");
  text.set_number(kMax - 5);  // a step of 5
  EXPECT_TRUE(text.advance_by_last_step());
  EXPECT_EQ(text.text(), plain(kMax));
  EXPECT_FALSE(text.advance_by_last_step());
  EXPECT_EQ(text.text(), plain(kMax));

  NumberedText negative("", -20, "");
  negative.set_number(-10);  // written anew: no step to repeat below zero
  EXPECT_FALSE(negative.advance_by_last_step());
  EXPECT_EQ(negative.text(), "-10");
}

// Every save point of every thread's complete share is checked through the
// progress lines (progress_line_test.cpp), whose index is a NumberedText.

TEST(NumberedTextTest, RandomWalksReadAsPlainNumbers) {
  std::mt19937_64 random(11);
  for (int walk = 0; walk < 200; ++walk) {
    std::uniform_int_distribution<std::int64_t> any(kMin, kMax);
    std::int64_t number = walk % 2 ? any(random) : any(random) >> (walk % 60);
    const std::int64_t step = std::int64_t{1} << (walk % 62);
    std::vector<std::int64_t> numbers;
    for (int i = 0; i < 50; ++i) {
      numbers.push_back(number);
      // Mostly the same step forward, now and then a jump either way.
      const std::int64_t jump = random() % 8 == 0 ? any(random) >> (random() % 63) : step;
      if ((jump > 0 && number > kMax - jump) || (jump < 0 && number < kMin - jump)) break;
      number += jump;
    }
    SCOPED_TRACE("walk " + std::to_string(walk));
    NumberedText text("=", numbers.front(), "=");
    expect_plain_text(text, numbers, "=", "=");
  }
}
