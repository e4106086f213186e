// A thread's resume state: restored from its state file, saved through its
// files as a start and a walk save it.
#include "state/logini.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/expected_files.h"
#include "support/temp_dir.h"
#include "sys/console.h"

namespace {

// A results file whose end is always kept: these tests write no records.
const AppendFile::TailRule kKeepAll{
    1, [](std::string_view tail, bool) { return std::optional<size_t>(tail.size()); }};

// Opens the files of thread `a` under the state's own prefixes, the results
// file as "<results_prefix><a>".
bool open_files(logini& state, int a, const std::string& results_prefix) {
  return state.files.open(
      {results_prefix + std::to_string(a), state.history_log_name(a), state.state_file_name(a)},
      kKeepAll, kFlushBytes);
}

}  // namespace

TEST(LoginiTest, RestoresPositionsOrStartsFresh) {
  TempDir folder;
  WorkingDirectory inside(folder.path());
  clear_failures();
  logini state;
  ASSERT_TRUE(state.inite(4));
  EXPECT_EQ(state.begin_pos, 4);
  EXPECT_EQ(state.current_pos, 4);
  EXPECT_EQ(state.end_pos, 0);

  folder.write("current7.ini", "7 807 123");
  ASSERT_TRUE(state.inite(7));
  EXPECT_EQ(state.begin_pos, 7);
  EXPECT_EQ(state.current_pos, 807);
  EXPECT_EQ(state.end_pos, 123);
  EXPECT_FALSE(failure_reported());

  folder.write("current7.ini", "7\nend\n");
  EXPECT_FALSE(state.inite(7));
  EXPECT_TRUE(failure_reported());
  EXPECT_EQ(folder.read("current7.ini"), "7\nend\n");
  clear_failures();
}

// Each start saves at its last flush: the history log gets every block
// queued, below those of earlier runs, and the state file only the last.
TEST(LoginiTest, SavesAppendBlocksAndReplaceTheStateFile) {
  TempDir folder;
  WorkingDirectory inside(folder.path());
  folder.write("log_ini5.txt", "earlier run\n");
  logini state;
  ASSERT_TRUE(state.inite(5));
  ASSERT_TRUE(open_files(state, 5, "results"));
  state.end_pos = 101559956668416;
  state.autosave(5);
  ASSERT_TRUE(state.files.flush(Flush::kLast));
  EXPECT_EQ(folder.read("current5.ini"), "5\n5\n101559956668416\n");

  ASSERT_TRUE(state.inite(5));
  ASSERT_TRUE(open_files(state, 5, "results"));
  state.current_pos = 25600005;
  state.autosave(5);
  state.current_pos = 51200005;
  state.autosave(5);
  state.current_pos = 99;  // not saved: only what autosave queued is written
  ASSERT_TRUE(state.files.flush(Flush::kLast));
  EXPECT_EQ(folder.read("current5.ini"), "5\n51200005\n101559956668416\n");
  constexpr std::int64_t kEnd = 101559956668416;
  EXPECT_EQ(folder.read("log_ini5.txt"), "earlier run\n" + e2e::history_block(5, 5, 5, kEnd) +
                                             e2e::history_block(5, 5, 25600005, kEnd) +
                                             e2e::history_block(5, 5, 51200005, kEnd));
  // A longer state text replaced the file through a temporary one: none is left.
  EXPECT_EQ(names_in(folder.path()),
            (std::set<std::string>{"current5.ini", "log_ini5.txt", "results5"}));
}

// A stretch of saves queues what as many single saves would: every history
// block, and the last position for the state file.
TEST(LoginiTest, AStretchOfSavesQueuesEveryBlockAndTheLastPosition) {
  TempDir folder;
  logini stretch;
  logini single;
  stretch.file_prefixes = {(folder / "stretch").string(), (folder / "stretch_log").string()};
  single.file_prefixes = {(folder / "single").string(), (folder / "single_log").string()};
  for (logini* state : {&stretch, &single}) {
    ASSERT_TRUE(state->inite(3));
    ASSERT_EQ(state->current_pos, 3);
    state->end_pos = 100000;
  }
  ASSERT_TRUE(open_files(stretch, 3, (folder / "stretch_results").string()));
  ASSERT_TRUE(open_files(single, 3, (folder / "single_results").string()));
  stretch.autosave_stretch(1000, 12);
  std::string blocks;
  for (std::int64_t position = 3; position < 12000; position += 1000) {
    single.current_pos = position;
    single.autosave(3);
    blocks += e2e::history_block(3, 3, position, 100000);
  }
  EXPECT_EQ(stretch.current_pos, 11003);
  for (logini* state : {&stretch, &single}) ASSERT_TRUE(state->files.flush(Flush::kLast));
  EXPECT_EQ(folder.read("stretch_log3.txt"), blocks);
  EXPECT_EQ(folder.read("single_log3.txt"), blocks);
  EXPECT_EQ(folder.read("stretch3.ini"), format_state_text({3, 11003, 100000}));
  EXPECT_EQ(folder.read("single3.ini"), folder.read("stretch3.ini"));
}
