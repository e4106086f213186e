/*
 * Tests that whole_history_length finds where the last whole history block in a log tail ends, and
 * that opening a log cuts a torn final block so new blocks append cleanly.
 */
#include "state/history_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expected_files.h"
#include "support/temp_dir.h"
#include "sys/append_file.h"

namespace {

// Joins one history block per position, the other fields fixed at 2, 2 and 1000.
std::string blocks(std::initializer_list<std::int64_t> positions) {
  std::string text;
  for (std::int64_t position : positions) text += e2e::history_block(2, 2, position, 1000);
  return text;
}

}  // namespace

TEST(HistoryLogTest, TornLastBlockIsCutAtItsStart) {
  const std::string two = blocks({2, 10});
  const std::string one = blocks({2});
  struct Case {
    std::string tail;
    bool from_start;
    size_t keep;
  };
  // A tail missing any byte of its last block keeps only what precedes it; from_start false marks
  // a window beginning mid-block.
  const Case cases[] = {
      {two, true, two.size()},
      {"", true, 0},
      {two.substr(0, two.size() - 1), true, one.size()},  // last number without its newline
      {two.substr(0, one.size() + 5), true, one.size()},  // inside the cutline
      {two.substr(0, one.size() + 1), true, one.size()},  // a single '='
      {one.substr(0, 30), true, 0},
      {two.substr(7), false, two.size() - 7},   // window starting mid-block, last block whole
      {"a log of something else\n", true, 24},  // no block start: not ours to cut
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whole_history_length(c.tail, c.from_start), c.keep) << c.tail;
  }
}

TEST(HistoryLogTest, OpeningAFileCutsItsTornTail) {
  TempDir folder;
  const std::string whole = blocks({2, 10});
  // Two whole blocks plus sixty bytes of a third; after cutting, appending the full third block
  // must give exactly three whole blocks.
  folder.write("log_ini2.txt", whole + blocks({18}).substr(0, 60));
  AppendFile log;
  ASSERT_TRUE(log.open((folder / "log_ini2.txt").string()));
  ASSERT_TRUE(log.cut_torn_tail(kHistoryTailWindow, whole_history_length));
  log.append(blocks({18}));
  ASSERT_TRUE(log.write_out());
  EXPECT_EQ(folder.read("log_ini2.txt"), whole + blocks({18}));
}
