#include "text/history_block.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/expected_files.h"

// A start cuts a torn block of the thread's own (from a line start on) and
// keeps whole lines, ours or not; text after the last newline that is not
// part of a torn block of the thread is foreign: the log is refused.
TEST(HistoryBlockTest, ATornBlockIsCutAndForeignTextIsRefused) {
  const std::string two = e2e::history_blocks(2, 2, {2, 10}, 1000);
  const std::string one = e2e::history_blocks(2, 2, {2}, 1000);
  const std::string notes = "notes\n";
  constexpr std::optional<size_t> kRefused;
  struct Case {
    std::string tail;
    bool from_start;
    std::optional<size_t> keep;
  };
  const Case cases[] = {
      {two, true, two.size()},
      {two.substr(0, two.size() - 1), true, one.size()},  // last number without its newline
      {two.substr(0, two.size() - 5), true, one.size()},  // ends on a line inside the block
      {two.substr(0, one.size() + 5), true, one.size()},  // inside the cutline
      {two.substr(0, one.size() + 1), true, one.size()},  // a single '='
      {one.substr(0, 30), true, 0},
      {one.substr(0, 30), false, kRefused},     // where it starts is not seen
      {two.substr(7), false, two.size() - 7},   // window starting mid-block, last block whole
      {"a log of something else\n", true, 24},  // whole lines: appended to
      {notes + "=== heading ===\n", true, notes.size() + 16},
      {notes + "=== heading ===\ntext", true, kRefused},
      {"my notes\nline two without newline", true, kRefused},
      {notes + e2e::history_blocks(2, 2, {2}, 1000).substr(0, 40) + "x", true, kRefused},
      {notes + "=====cutline========== thread #3", true, kRefused},  // another thread's
      {notes + one.substr(0, 80) + "07", true, kRefused},            // a leading zero
      {two + "begin interval position\n", true, two.size() + 24},    // a line, no block start
      {two + "current pos\n12", true, kRefused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kept_history_length(c.tail, c.from_start, 2), c.keep) << c.tail;
  }
}
