#include "state/state_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "io/console.h"
#include "state/logini.h"
#include "support/temp_dir.h"

TEST(StateFileTest, ParsesThreeIntegersLikeAStreamDoes) {
  struct Case {
    std::string text;
    bool blank;
    StatePositions positions;
    std::string problem;
  };
  const Case cases[] = {
      {"7\n807\n123\n", false, {7, 807, 123}, ""},
      {"7 807 123", false, {7, 807, 123}, ""},
      {" \t-5\r\n+6\n9223372036854775807 and whatever follows",
       false,
       {-5, 6, 9223372036854775807},
       ""},
      {"1 2 3abc", false, {1, 2, 3}, ""},
      {"-9223372036854775808 0 0", false, {-9223372036854775807 - 1, 0, 0}, ""},
      {"", true, {}, ""},
      {" \n\t\n", true, {}, ""},
      {"7\nend\n", false, {}, "the second field is not a number"},
      {"x 1 2", false, {}, "the first field is not a number"},
      {"1 2 -", false, {}, "the third field is not a number"},
      {"1x 2 3", false, {}, "the second field is not a number"},
      {"1 9223372036854775808 3", false, {}, "the second number is out of range"},
      {"1 2 -9223372036854775809", false, {}, "the third number is out of range"},
      {"1 2", false, {}, "fewer than three numbers"},
      {"5\n", false, {}, "fewer than three numbers"},
  };
  for (const Case& c : cases) {
    std::string problem;
    std::optional<StatePositions> positions = parse_state_text(c.text, problem);
    EXPECT_EQ(problem, c.problem) << c.text;
    if (c.blank || !c.problem.empty()) {
      EXPECT_FALSE(positions) << c.text;
      continue;
    }
    ASSERT_TRUE(positions) << c.text;
    EXPECT_EQ(positions->begin_pos, c.positions.begin_pos) << c.text;
    EXPECT_EQ(positions->current_pos, c.positions.current_pos) << c.text;
    EXPECT_EQ(positions->end_pos, c.positions.end_pos) << c.text;
  }
}

TEST(StateFileTest, ReadingTellsAbsentFromBadFromUnreadable) {
  TempDir folder;
  EXPECT_EQ(read_state_file((folder / "none.ini").string()).kind, StateReading::kAbsent);
  folder.write("blank.ini", "\n\n");
  EXPECT_EQ(read_state_file((folder / "blank.ini").string()).kind, StateReading::kAbsent);
  folder.write("bad.ini", "1 2");
  StateReading bad = read_state_file((folder / "bad.ini").string());
  EXPECT_EQ(bad.kind, StateReading::kBad);
  EXPECT_EQ(bad.what, "bad state file");
  std::filesystem::create_directory(folder / "dir.ini");
  StateReading directory = read_state_file((folder / "dir.ini").string());
  EXPECT_EQ(directory.kind, StateReading::kBad);
  EXPECT_EQ(directory.what, "cannot read");
  EXPECT_EQ(directory.reason, "Is a directory");
  // An endless device is not read forever.
  std::filesystem::create_symlink("/dev/zero", folder / "zero.ini");
  EXPECT_EQ(read_state_file((folder / "zero.ini").string()).kind, StateReading::kBad);
}

TEST(StateFileTest, ReplacingKeepsLinksAndReportsWhatCannotBeWritten) {
  TempDir folder;
  const std::string plain = (folder / "plain.ini").string();
  EXPECT_EQ(replace_file(plain, "1\n2\n3\n"), std::nullopt);
  EXPECT_EQ(replace_file(plain, "4\n5\n6\n"), std::nullopt);
  EXPECT_EQ(folder.read("plain.ini"), "4\n5\n6\n");
  EXPECT_FALSE(folder.exists("plain.ini.tmp"));

  // A link stays a link; its target gets the content.
  std::filesystem::create_directory(folder / "elsewhere");
  std::filesystem::create_symlink("elsewhere/target.ini", folder / "linked.ini");
  EXPECT_EQ(replace_file((folder / "linked.ini").string(), "7\n"), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "linked.ini"));
  EXPECT_EQ(folder.read("elsewhere/target.ini"), "7\n");

  std::filesystem::create_symlink("/dev/full", folder / "full.ini");
  EXPECT_EQ(replace_file((folder / "full.ini").string(), "8\n"), "No space left on device");
  std::filesystem::create_directory(folder / "dir.ini");
  EXPECT_TRUE(replace_file((folder / "dir.ini").string(), "9\n").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "dir.ini"));
  EXPECT_FALSE(folder.exists("dir.ini.tmp"));
}

TEST(StateFileTest, SavingLeavesExactlyTheNewText) {
  // Saves write over the old text in place when the new one is at least as
  // long, and replace the file otherwise; either way no old byte remains.
  struct Case {
    std::string old_text;
    std::string new_text;
  };
  const Case cases[] = {
      {"", "0\n0\n8\n"},
      {"0\n0\n8\n", "0\n8\n16\n"},
      {"0\n999\n1000\n", "0\n8\n1000\n"},
      {"0 0 8 and a long comment somebody wrote\n", "0\n16\n8\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    if (!c.old_text.empty()) folder.write("current0.ini", c.old_text);
    EXPECT_EQ(save_state_file((folder / "current0.ini").string(), c.new_text), std::nullopt);
    EXPECT_EQ(folder.read("current0.ini"), c.new_text) << c.old_text;
  }
}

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

TEST(LoginiTest, SavesAppendBlocksAndReplaceTheStateFile) {
  TempDir folder;
  WorkingDirectory inside(folder.path());
  folder.write("log_ini5.txt", "earlier run\n");
  logini state;
  ASSERT_TRUE(state.inite(5));
  state.end_pos = 101559956668416;
  state.autosave(5);
  state.write_history(5);
  state.save_state(5, false);
  EXPECT_EQ(folder.read("current5.ini"), "5\n5\n101559956668416\n");
  state.current_pos = 25600005;
  state.autosave(5);
  state.current_pos = 51200005;
  state.autosave(5);
  state.current_pos = 99;  // not saved: only what autosave queued is written
  state.write_history(5);
  state.save_state(5, true);
  EXPECT_EQ(folder.read("current5.ini"), "5\n51200005\n101559956668416\n");
  const std::string block =
      "=====cutline========== thread #5======cutline========\nbegin interval position\n5\n"
      "current pos\n";
  const std::string end = "\nend interval pos\n101559956668416\n";
  EXPECT_EQ(folder.read("log_ini5.txt"), "earlier run\n" + block + "5" + end + block + "25600005" +
                                             end + block + "51200005" + end);
  EXPECT_FALSE(folder.exists("current5.ini.tmp"));
}
