// Small files saved whole: never torn, links kept, nothing at any
// name but the file's own changed, what cannot be written reported.
#include "sys/small_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/immutable_file.h"
#include "support/temp_dir.h"

namespace {

// Saves the small file at `path` once, as a SmallFile found there would. On
// failure: {path, kCannotSave, reason}; a link to nothing gives "No such
// file or directory", anything but a regular file "not a regular file".
std::optional<FileError> save_small_file(const std::string& path, std::string_view content,
                                         Durability durability = Durability::kCached) {
  SmallFile file;
  bool absent = false;
  if (std::optional<FileError> error = file.find(path, absent)) {
    // What cannot be found is not saved: a link to nothing is not followed to
    // create its target.
    if (error->code == FileErrorCode::kLinkToNothing) {
      return file_error(path, FileErrorCode::kCannotSave, ENOENT);
    }
    if (error->reason.empty()) error->reason = file_error_message(error->code).text;
    error->code = FileErrorCode::kCannotSave;
    return error;
  }
  return file.save(content, durability);
}

}  // namespace

TEST(SmallFileTest, ReplacingKeepsLinksAndReportsWhatCannotBeWritten) {
  TempDir folder;
  const std::string plain = (folder / "plain.ini").string();
  EXPECT_EQ(save_small_file(plain, "1\n2\n3\n"), std::nullopt);
  EXPECT_EQ(save_small_file(plain, "4\n5\n6\n"), std::nullopt);
  EXPECT_EQ(folder.read("plain.ini"), "4\n5\n6\n");
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"plain.ini"});

  // A chain of links stays as it is; the real file at its end gets the
  // content, and nothing else is created or removed beside it.
  std::filesystem::create_directory(folder / "elsewhere");
  folder.write("elsewhere/target.ini", "0\n");
  folder.write("elsewhere/target.ini.tmp", "someone's file\n");
  std::filesystem::create_symlink("elsewhere/target.ini", folder / "linked.ini");
  std::filesystem::create_symlink("linked.ini", folder / "chain.ini");
  EXPECT_EQ(save_small_file((folder / "chain.ini").string(), "7\n8\n"), std::nullopt);
  EXPECT_EQ(std::filesystem::read_symlink(folder / "chain.ini"), "linked.ini");
  EXPECT_EQ(std::filesystem::read_symlink(folder / "linked.ini"), "elsewhere/target.ini");
  EXPECT_EQ(folder.read("elsewhere/target.ini"), "7\n8\n");
  EXPECT_EQ(folder.read("elsewhere/target.ini.tmp"), "someone's file\n");
  EXPECT_EQ(names_in(folder / "elsewhere"),
            (std::set<std::string>{"target.ini", "target.ini.tmp"}));
  // A link to nothing: its target is not created.
  std::filesystem::create_symlink("elsewhere/missing.ini", folder / "dangling.ini");
  const std::optional<FileError> dangling =
      save_small_file((folder / "dangling.ini").string(), "9\n");
  ASSERT_TRUE(dangling);
  EXPECT_EQ(dangling->code, FileErrorCode::kCannotSave);
  EXPECT_EQ(dangling->reason, "No such file or directory");
  EXPECT_EQ(names_in(folder / "elsewhere"),
            (std::set<std::string>{"target.ini", "target.ini.tmp"}));

  // Anything but a regular file is refused, as the read refuses it: a
  // device, however it takes the text, or a FIFO, not waited for.
  std::filesystem::create_symlink("/dev/null", folder / "null.ini");
  ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0644), 0);
  for (const char* name : {"null.ini", "fifo.ini"}) {
    const std::optional<FileError> refused = save_small_file((folder / name).string(), "8\n");
    ASSERT_TRUE(refused) << name;
    EXPECT_EQ(refused->file, (folder / name).string());
    EXPECT_EQ(refused->code, FileErrorCode::kCannotSave);
    EXPECT_EQ(refused->reason, "not a regular file");
  }
  std::filesystem::create_directory(folder / "dir.ini");
  EXPECT_TRUE(save_small_file((folder / "dir.ini").string(), "9\n").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "dir.ini"));
  EXPECT_EQ(names_in(folder.path()),
            (std::set<std::string>{"plain.ini", "elsewhere", "linked.ini", "chain.ini",
                                   "dangling.ini", "null.ini", "fifo.ini", "dir.ini"}));
}

TEST(SmallFileTest, WhateverIsAtTheTemporaryNameIsLeftAlone) {
  // A link planted there is not written through, a file left there is not
  // reused or removed: the temporary file has a name of its own.
  TempDir folder;
  TempDir elsewhere;
  elsewhere.write("victim.txt", "kept\n");
  std::filesystem::create_symlink(elsewhere / "victim.txt", folder / "current0.ini.tmp");
  folder.write("current0.ini.tmp-x", "a stale text\n");
  EXPECT_EQ(save_small_file((folder / "current0.ini").string(), "1\n2\n3\n"), std::nullopt);
  EXPECT_EQ(folder.read("current0.ini"), "1\n2\n3\n");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "current0.ini"));
  EXPECT_EQ(std::filesystem::read_symlink(folder / "current0.ini.tmp"), elsewhere / "victim.txt");
  EXPECT_EQ(folder.read("current0.ini.tmp-x"), "a stale text\n");
  EXPECT_EQ(elsewhere.read("victim.txt"), "kept\n");
  EXPECT_EQ(names_in(folder.path()),
            (std::set<std::string>{"current0.ini", "current0.ini.tmp", "current0.ini.tmp-x"}));
}

TEST(SmallFileTest, AFolderOrADeviceAtTheTemporaryNameIsLeftAlone) {
  for (const bool folder_there : {true, false}) {
    TempDir folder;
    const std::filesystem::path temporary = folder / "current0.ini.tmp";
    if (folder_there) {
      std::filesystem::create_directory(temporary);
    } else {
      std::filesystem::create_symlink("/dev/full", temporary);
    }
    folder.write("current0.ini", "1 2 3 and a note\n");
    EXPECT_EQ(save_small_file((folder / "current0.ini").string(), "1\n2\n3\n"), std::nullopt);
    EXPECT_EQ(folder.read("current0.ini"), "1\n2\n3\n");
    if (folder_there) {
      EXPECT_TRUE(std::filesystem::is_directory(temporary));
      EXPECT_TRUE(std::filesystem::is_empty(temporary));
    } else {
      EXPECT_EQ(std::filesystem::read_symlink(temporary), "/dev/full");
    }
    EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"current0.ini", "current0.ini.tmp"}));
  }
}

TEST(SmallFileTest, AReplacedFileKeepsItsModeAndOwner) {
  TempDir folder;
  const std::filesystem::path file = folder / "current0.ini";
  folder.write("current0.ini", "0 0 8 and a note\n");
  ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
  // Root may give the file away; it must come back to its owner.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  EXPECT_EQ(save_small_file(file.string(), "0\n8\n8\n"), std::nullopt);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a shorter text replaces the file";
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(folder.read("current0.ini"), "0\n8\n8\n");
}

// A file made read-only is not saved, by whatever path a text of its length
// would take; root may write it, and it stays read-only.
TEST(SmallFileTest, AReadOnlyFileIsSavedOnlyByRoot) {
  for (const std::string text : {"1\n2\n3\n", "1\n2\n30\n"}) {
    TempDir folder;
    const std::filesystem::path file = folder / "current0.ini";
    folder.write("current0.ini", "7\n8\n9\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::optional<FileError> saved = save_small_file(file.string(), text);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    if (::geteuid() == 0) {
      EXPECT_EQ(saved, std::nullopt);
      EXPECT_EQ(folder.read("current0.ini"), text);
    } else {
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->reason, "Permission denied");
      EXPECT_EQ(folder.read("current0.ini"), "7\n8\n9\n");
    }
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"current0.ini"});
  }
}

// An immutable file (chattr +i) is not saved, not even by root, by whatever
// path a text of its length would take: it keeps its text, and no temporary
// file is left beside it.
TEST(SmallFileTest, AnImmutableFileIsNotSaved) {
  for (const std::string text : {"1\n2\n3\n", "1\n2\n30\n"}) {
    // On disk: a memory file system may lack the immutable flag.
    TempDir folder(TempDir::Where::kDisk);
    const std::filesystem::path file = folder / "current0.ini";
    folder.write("current0.ini", "7\n8\n9\n");
    ImmutableFile immutable(file);
    if (!immutable.set()) {
      GTEST_SKIP() << "the file system under " << folder.path()
                   << " does not let this process make a file immutable (chattr +i): "
                   << std::strerror(errno);
    }
    const std::optional<FileError> saved = save_small_file(file.string(), text);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->code, FileErrorCode::kCannotSave);
    EXPECT_EQ(saved->reason, "Operation not permitted");
    EXPECT_EQ(folder.read("current0.ini"), "7\n8\n9\n");
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"current0.ini"});
  }
}

// Every save replaces the file, whatever the lengths of the texts: the old
// file is never written over, so no power failure can leave it cut at its
// old length or holding old bytes after the new text.
TEST(SmallFileTest, EverySaveReplacesTheFile) {
  struct Case {
    std::string old_text;
    std::string new_text;
  };
  const Case cases[] = {
      {"0\n0\n8\n", "0\n8\n8\n"},
      {"0 3 2000000000000", "0\n25600003\n2000000000000\n"},
      {"0\n999\n1000\n", "0\n8\n1000\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::filesystem::path file = folder / "current0.ini";
    folder.write("current0.ini", c.old_text);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    EXPECT_EQ(save_small_file(file.string(), c.new_text, Durability::kDurable), std::nullopt);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << c.old_text;
    EXPECT_EQ(folder.read("current0.ini"), c.new_text) << c.old_text;
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"current0.ini"});
  }
  TempDir folder;
  EXPECT_EQ(save_small_file((folder / "current0.ini").string(), "0\n0\n8\n"), std::nullopt);
  EXPECT_EQ(folder.read("current0.ini"), "0\n0\n8\n");
}

// One writer per file: the file at the name is always held by the writer
// that found it, also after each save has put a new file there, so a second
// writer, through any name, is refused.
TEST(SmallFileTest, OneWriterHoldsTheFileThroughEverySave) {
  TempDir folder;
  const std::string name = (folder / "current0.ini").string();
  folder.write("current0.ini", "1\n2\n3\n");
  SmallFile writer;
  bool absent = true;
  ASSERT_EQ(writer.find(name, absent), std::nullopt);
  EXPECT_FALSE(absent);
  std::filesystem::create_hard_link(folder / "current0.ini", folder / "hard.ini");
  std::filesystem::create_symlink("current0.ini", folder / "soft.ini");
  for (int save = 0; save < 2; ++save) {
    for (const char* other : {"current0.ini", "hard.ini", "soft.ini"}) {
      if (save == 1 && std::string(other) == "hard.ini") continue;  // the old file
      SmallFile second;
      const std::optional<FileError> refused = second.find((folder / other).string(), absent);
      ASSERT_TRUE(refused) << other;
      EXPECT_EQ(refused->code, FileErrorCode::kInUse) << other;
    }
    EXPECT_EQ(writer.save("4\n5\n6\n"), std::nullopt);
  }
  EXPECT_EQ(folder.read("current0.ini"), "4\n5\n6\n");
}

// A save goes only to the file found: a name that has come to lead
// elsewhere, or another file at the real path, or none where one was, is
// "deleted or replaced", and nothing is written through the name.
TEST(SmallFileTest, ASaveGoesOnlyWhereTheFileWasFound) {
  enum class Change { kLinkPut, kFileReplaced, kFileDeleted, kFileCameWhereNoneWas };
  for (const Change change : {Change::kLinkPut, Change::kFileReplaced, Change::kFileDeleted,
                              Change::kFileCameWhereNoneWas}) {
    TempDir folder;
    TempDir outside;
    outside.write("notes.txt", "my notes\n");
    const std::string name = (folder / "current0.ini").string();
    if (change != Change::kFileCameWhereNoneWas) folder.write("current0.ini", "1\n2\n3\n");
    SmallFile writer;
    bool absent = false;
    ASSERT_EQ(writer.find(name, absent), std::nullopt);
    switch (change) {
      case Change::kLinkPut:
        std::filesystem::remove(name);
        std::filesystem::create_symlink(outside / "notes.txt", name);
        break;
      case Change::kFileReplaced:
        folder.write("copy", "1\n2\n3\n");
        std::filesystem::rename(folder / "copy", name);
        break;
      case Change::kFileDeleted:
        std::filesystem::remove(name);
        break;
      case Change::kFileCameWhereNoneWas:
        folder.write("current0.ini", "someone's\n");
        break;
    }
    const std::optional<FileError> refused = writer.save("4\n5\n6\n");
    ASSERT_TRUE(refused) << static_cast<int>(change);
    EXPECT_EQ(refused->code, FileErrorCode::kDeletedOrReplaced) << static_cast<int>(change);
    EXPECT_EQ(outside.read("notes.txt"), "my notes\n");
    EXPECT_EQ(names_in(outside.path()), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(names_in(folder.path()).size(), change == Change::kFileDeleted ? 0u : 1u)
        << "no temporary file is left";
  }
}
