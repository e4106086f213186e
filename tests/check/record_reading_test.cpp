// A record read back: the painting its symbols spell, and each way a line
// that starts as a record can fail to be one the program writes.
#include "check/record_reading.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/built_in_graph.h"
#include "support/expected_files.h"

namespace {

constexpr std::int64_t kValid = 4060219978160;  // the first valid painting

// The record the program writes for painting kValid, without its newline.
std::string valid_record(std::int32_t number) { return e2e::record_line(number, kValid).substr(1); }

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(RecordReading, ReadsTheNumberAndThePaintingOfAWholeRecord) {
  for (const std::int32_t number :
       {std::numeric_limits<std::int32_t>::min(), 1, std::numeric_limits<std::int32_t>::max()}) {
    const std::string line = valid_record(number);
    ASSERT_TRUE(looks_like_record(line));
    const RecordReading reading = read_record(line, built_in_graph());
    EXPECT_EQ(reading.fault, "");
    EXPECT_TRUE(reading.readable);
    EXPECT_EQ(reading.number, number);
    EXPECT_EQ(reading.index, kValid);
  }
}

TEST(RecordReading, NamesWhatIsWrongWithALineThatStartsAsARecord) {
  const std::string line = valid_record(7);
  // The painting kValid has N on XA, V on XB (index digits, least first).
  const struct {
    std::string text;
    std::string fault;
  } cases[] = {
      {"2147483648" + line.substr(1), "check number 2147483648 is not one the program writes"},
      {"007" + line.substr(1), "check number 007 is not one the program writes"},
      {replaced(line, "name XB a = V", "name XB a = N"),
       "not a valid painting: links XA and XB of node X both carry N"},
      {replaced(line, "name XB a = V", "name XB a = Q"), "link XB carries no known symbol"},
      {replaced(line, "name XB", "name XC"), "link XB is not next where the record lists it"},
      {line.substr(0, line.find("name CD")), "the record ends before link CD"},
      {line + "x", "text after the last link"},
      {replaced(line, "NOT ALL SYMBOLS USED |", ""),
       "no flag \"NOT ALL SYMBOLS USED\", but some node lacks a symbol"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(read_record(row.text, built_in_graph()).fault, row.fault) << row.text;
  }
}

TEST(RecordReading, OnlyANumberAndAClosingParenthesisStartARecord) {
  EXPECT_TRUE(looks_like_record("-5) x"));
  for (const char* line : {"", "5)x", " 5) x", "-) x", "combination 5) error"}) {
    EXPECT_FALSE(looks_like_record(line)) << line;
  }
}

}  // namespace
