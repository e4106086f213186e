// Small files replaced whole: never torn, links kept, nothing at the
// temporary name trusted, what cannot be written reported.
#include "sys/small_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

TEST(SmallFileTest, ReplacingKeepsLinksAndReportsWhatCannotBeWritten) {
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
  const std::optional<FileError> full = replace_file((folder / "full.ini").string(), "8\n");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->file, (folder / "full.ini").string());
  EXPECT_EQ(full->what, "cannot save");
  EXPECT_EQ(full->reason, "No space left on device");
  // A FIFO without a reader is not waited for.
  ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0644), 0);
  const std::optional<FileError> fifo = replace_file((folder / "fifo.ini").string(), "8\n");
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->reason, "No such device or address");
  EXPECT_TRUE(save_small_file((folder / "fifo.ini").string(), "8\n").has_value());
  std::filesystem::create_directory(folder / "dir.ini");
  EXPECT_TRUE(replace_file((folder / "dir.ini").string(), "9\n").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "dir.ini"));
  EXPECT_FALSE(folder.exists("dir.ini.tmp"));
}

TEST(SmallFileTest, WhateverIsAtTheTemporaryNameIsRemovedUnread) {
  // A link planted there is not written through, a file left there is not
  // reused: the temporary file is always a new one.
  TempDir folder;
  TempDir elsewhere;
  elsewhere.write("victim.txt", "kept\n");
  std::filesystem::create_symlink(elsewhere / "victim.txt", folder / "current0.ini.tmp");
  EXPECT_EQ(replace_file((folder / "current0.ini").string(), "1\n2\n3\n"), std::nullopt);
  EXPECT_EQ(folder.read("current0.ini"), "1\n2\n3\n");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "current0.ini"));
  EXPECT_FALSE(folder.exists("current0.ini.tmp"));
  EXPECT_EQ(elsewhere.read("victim.txt"), "kept\n");

  folder.write("current0.ini.tmp", "a stale and much longer text left by a kill\n");
  std::filesystem::create_hard_link(folder / "current0.ini.tmp", folder / "other.txt");
  EXPECT_EQ(replace_file((folder / "current0.ini").string(), "4\n5\n6\n"), std::nullopt);
  EXPECT_EQ(folder.read("current0.ini"), "4\n5\n6\n");
  EXPECT_EQ(folder.read("other.txt"), "a stale and much longer text left by a kill\n");
}

TEST(SmallFileTest, SavingLeavesExactlyTheNewText) {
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
    EXPECT_EQ(save_small_file((folder / "current0.ini").string(), c.new_text), std::nullopt);
    EXPECT_EQ(folder.read("current0.ini"), c.new_text) << c.old_text;
  }
}
