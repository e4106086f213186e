// The kept figure text must be what std::to_chars prints for every value,
// in particular next to the values where the printed digits change.
#include "text/double_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string plain(double value) {
  char text[32];
  return std::string(
      text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr);
}

// Values around `value`: the doubles `reach` steps below and above it.
std::vector<double> neighbours(double value, int reach) {
  std::vector<double> values{value};
  double down = value;
  double up = value;
  for (int i = 0; i < reach; ++i) {
    down = std::nextafter(down, -std::numeric_limits<double>::infinity());
    up = std::nextafter(up, std::numeric_limits<double>::infinity());
    values.push_back(down);
    values.push_back(up);
  }
  return values;
}

void expect_plain_text(DoubleText& text, double value) {
  text.move_to(value);
  ASSERT_EQ(text.text(), plain(value)) << std::hexfloat << value;
}

}  // namespace

TEST(DoubleTextTest, EdgesOfTheFixedNotationAndOfTheRounding) {
  const double edges[] = {
      // Where the notation changes (six digits, exponents -4 .. 5).
      1e-4, 0.000099999949999, 0.00009999995, 0.0000999999500001, 999999.5, 999999.4999999, 1e6,
      99999.95, 9.999995, 9.9999949999, 99.999995, 0.99999949999, 0.9999995,
      // Ties between two six-digit figures, exact in binary: printed to even.
      100000.5, 100001.5, 12345.25, 1.015625, 1.046875, 10.15625, 0.000244140625,
      // Whole numbers, trailing zeros, a bare point.
      1, 10, 100, 100000, 123000, 120, 1.5, 0.5, 0.001, 0.0012,
      // Progress figures of a complete share.
      2.52068e-05, 5.04136e-05, 0.000100827, 33.3333, 99.9999, 100,
      // Outside the fixed notation or the range of positive numbers.
      0, -0.0, -1.5, -100, -2.52068e-05, 1e-300, 4.9e-324, 1e300,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN()};
  for (double edge : edges) {
    // Rising through the neighbours, falling back, and each one alone.
    std::vector<double> values = neighbours(edge, 40);
    std::sort(values.begin(), values.end());
    DoubleText rising;
    for (double value : values) expect_plain_text(rising, value);
    DoubleText falling;
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
      expect_plain_text(falling, *value);
    }
    for (double value : values) {
      DoubleText alone;
      expect_plain_text(alone, value);
    }
  }
}

TEST(DoubleTextTest, EveryFigureStepOfEachDecade) {
  // Values a little below and above each boundary between two six-digit
  // figures, and a value between, across every decade of the fixed notation.
  DoubleText text;
  for (int exponent = -5; exponent <= 6; ++exponent) {
    const double unit = std::pow(10.0, exponent - 5);
    for (double digits = 99990; digits < 1000010; digits += digits < 100010 ? 1 : 997) {
      const double boundary = (digits + 0.5) * unit;
      for (double value : {std::nextafter(boundary, 0.0), boundary, std::nextafter(boundary, 1e300),
                           (digits + 0.25) * unit}) {
        expect_plain_text(text, value);
      }
    }
  }
}

TEST(DoubleTextTest, RandomValuesAndSlowlyGrowingOnes) {
  std::mt19937_64 random(12);
  std::uniform_real_distribution<double> exponent(-7, 8);
  std::uniform_real_distribution<double> growth(0, 1e-5);
  DoubleText jumping;
  for (int i = 0; i < 200000; ++i) {
    const double value = std::pow(10.0, exponent(random));
    expect_plain_text(jumping, i % 3 == 0 ? -value : value);
  }
  for (int run = 0; run < 20; ++run) {
    DoubleText growing;
    double value = std::pow(10.0, exponent(random));
    for (int i = 0; i < 20000; ++i, value *= 1 + growth(random)) {
      expect_plain_text(growing, value);
    }
  }
}

TEST(DoubleTextTest, FallingBelowAPowerOfTen) {
  // The figure of a power of ten, then a value just below it: down to the
  // middle between the two, it still prints the power ("100"), below that
  // with an exponent less ("99.9999").
  for (int exponent = -4; exponent <= 5; ++exponent) {
    const double power = std::pow(10.0, exponent);
    std::vector<double> below = neighbours(999999.5 * std::pow(10.0, exponent - 6), 3);
    for (double share : {1e-6, 4e-7, 6e-7, 5e-6, 5e-5}) below.push_back(power * (1 - share));
    for (double value : below) {
      DoubleText text;
      expect_plain_text(text, power);
      expect_plain_text(text, value);
    }
  }
}
