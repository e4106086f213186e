// The counted copies must read as the text with each number written
// plainly, through carries, up to the last number of the same length, with
// any head length the counter reaches into, and with an end that changes.
#include "text/counted_copies.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace {

// The largest int64 value, used below as a number countable must refuse.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Decimal digits with no sign, padding or leading zeros; 24 bytes hold the 20 digits of the
// largest uint64.
std::string plain(std::uint64_t number) {
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Writes `count` copies from `number` on and checks each against the plain
// text; checks also that countable gave exactly the numbers of one length.
void expect_plain_copies(const std::string& head, std::int64_t number, std::uint64_t step,
                         std::uint64_t most, const std::string& tail) {
  const std::string text = head + plain(static_cast<std::uint64_t>(number)) + tail;
  // Offset just past the number's digits, as CountedCopies is given it; the tail starts here.
  const size_t number_end = text.size() - tail.size();
  const std::uint64_t countable = CountedCopies::countable(number, step, number_end, text.size());
  ASSERT_GT(countable, 0U);
  // The last number countable allows, e.g. number 10 and step 5 give countable 18 and last 95; it
  // must keep the first number's digit count, and the check below shows one more step would not.
  const std::uint64_t last = static_cast<std::uint64_t>(number) + (countable - 1) * step;
  ASSERT_EQ(plain(last).size(), plain(static_cast<std::uint64_t>(number)).size()) << number;
  // Skipped only where last + step would overflow uint64, so no next number exists to compare.
  if (last <= std::numeric_limits<std::uint64_t>::max() - step) {
    ASSERT_NE(plain(last + step).size(), plain(static_cast<std::uint64_t>(number)).size())
        << number;
  }
  const std::uint64_t count = std::min(countable, most);
  CountedCopies copies(text, number_end, number, step);
  OutputBuffer queue;
  // Bytes already in the buffer check that the copies are appended after them rather than written
  // over them.
  queue.append("before");
  std::string expected = "before";
  std::uint64_t value = static_cast<std::uint64_t>(number);
  // The callback does nothing here, so every copy keeps the same end.
  copies.append(queue, count, copies.length(), [] {});
  const std::string_view out = queue.view();
  for (std::uint64_t copy = 0; copy < count; ++copy, value += step) {
    expected += head + plain(value) + tail;
  }
  if (out != expected) {
    // Only where they part: a whole failing text is megabytes long.
    size_t at = 0;
    while (at < out.size() && at < expected.size() && out[at] == expected[at]) ++at;
    // Shows up to 40 bytes before the first differing byte, 80 in all, starting at 0 when the
    // difference is near the start.
    const size_t from = at < 40 ? 0 : at - 40;
    FAIL() << "from " << number << " by " << step << ", at byte " << at << ":\n  "
           << out.substr(from, 80) << "\ninstead of\n  " << expected.substr(from, 80);
  }
}

}  // namespace

TEST(CountedCopiesTest, ReadAsPlainNumbersUpToTheLastOfTheSameLength) {
  struct Case {
    const char* what;
    std::int64_t number;
    std::uint64_t step;
    std::uint64_t most;
  };
  // The cap and the digit limit both decide the count, e.g. "carries through nines" reaches
  // 9999999999999999 after 10 copies, before 17 digits, so only 10 of the 100 are written.
  const Case cases[] = {
      {"a thread's saves", 7, 25600000, 100000},
      {"the last saves of a share", 101559956668416 - std::int64_t{25600000} * 3000, 25600000,
       100000},
      {"carries through nines", 9999999999999990, 1, 100},
      {"carries across the middle", 99999999, 1, 100},
      {"one digit", 0, 1, 20},
      {"sixteen digits", 1000000000000000, 999999999999, 100000},
      {"a step of sixteen digits", 1, 9999999999999998, 5},
      {"a step longer than the number", 3, 100, 5},
      {"every digit steps", 1111111111111111, 1111111111111111, 10},
      {"nines steps", 1, 99999999, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This head and tail are those of a progress line; the 20-byte head is four bytes longer than
    // the 16-byte one below.
    expect_plain_copies("calculation  step  #", c.number, c.step, c.most, " passed..\n");
    // A head of exactly the counter's bytes, and a long one.
    expect_plain_copies("sixteen bytes..#", c.number, c.step, c.most, "");
    expect_plain_copies(std::string(150, '='), c.number, c.step, c.most, "\nend\n");
  }
}

TEST(CountedCopiesTest, RandomNumbersAndSteps) {
  // Fixed seed: every run draws the same 2000 walks, so a failure repeats.
  std::mt19937_64 random(5);
  for (int walk = 0; walk < 2000; ++walk) {
    // Below 10^16, then shifted right by up to 53 bits, so numbers of every digit count from 1 to
    // 16 are drawn; the step is likewise 1 to 10^16.
    const std::int64_t number =
        static_cast<std::int64_t>(random() % 10000000000000000 >> (random() % 54));
    const std::uint64_t step = (random() >> (random() % 64)) % 10000000000000000 + 1;
    SCOPED_TRACE("walk " + std::to_string(walk));
    expect_plain_copies("##head of twenty ##", number, step, 300, "tail");
  }
}

TEST(CountedCopiesTest, CountsNothingItCannotWrite) {
  const std::string head(20, '#');
  struct Case {
    const char* what;
    std::int64_t number;
    std::uint64_t step;
    size_t number_end, text_length;
  };
  // countable returns 0 for each case: a negative number, 17 digits, a zero step, a head ending
  // before byte 16, or a text longer than kMaxLength.
  const Case cases[] = {
      {"below zero", -1, 1, 40, 50},
      {"seventeen digits", 10000000000000000, 1, 40, 50},
      {"the largest number", kMax, 1, 40, 50},
      {"no step", 5, 0, 40, 50},
      {"a head too short for the counter", 5, 1, 15, 20},
      {"a text too long", 5, 1, 40, CountedCopies::kMaxLength + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountedCopies::countable(c.number, c.step, c.number_end, c.text_length), 0U)
        << c.what;
  }
  // The limits meet: 16 digits ending at byte 16 in a text of exactly kMaxLength give one copy,
  // since one more step reaches 17 digits.
  EXPECT_EQ(CountedCopies::countable(9999999999999999, 1, 16, CountedCopies::kMaxLength), 1U);
}

TEST(CountedCopiesTest, AnEndReplacedBetweenCopies) {
  const std::string text = "a line of text #97 is 1 of 3\n";
  // 18 is the offset just past "97" in "#97".
  CountedCopies copies(text, 18, 97, 1);
  OutputBuffer out;
  int copy = 0;
  // The callback runs after each copy, and copy counts its calls, so only the call after the first
  // copy replaces the end.
  copies.append(out, 3, 64, [&] {
    const char figure[CountedCopies::kShortPiece + 1] = " is 1.5 and more";
    // From byte 18 on, the end becomes the first 7 bytes of figure, " is 1.5", followed by " of
    // many more\n"; the second and third copies carry it.
    if (++copy == 1) copies.replace_end(18, figure, 7, " of many more\n");
  });
  EXPECT_EQ(out.view(),
            "a line of text #97 is 1 of 3\n"
            "a line of text #98 is 1.5 of many more\n"
            "a line of text #99 is 1.5 of many more\n");
}
