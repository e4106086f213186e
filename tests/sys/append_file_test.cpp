// The append-only file: a start judges its end before it cuts anything, and
// a failed write or close is kept, with the system's reason.
#include "sys/append_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/expected_files.h"
#include "support/socket_file.h"
#include "support/temp_dir.h"
#include "text/history_block.h"

// Only a regular file is a results file or a history log: anything else at
// the name, reached directly or through a link, is refused unopened, so that
// nothing waits on a FIFO, writes to a device or lands in a folder.
TEST(AppendFileTest, AnythingButARegularFileIsRefusedUntouched) {
  TempDir folder;
  std::filesystem::create_directory(folder / "folder.txt");
  std::filesystem::create_symlink("/dev/full", folder / "device.txt");
  ASSERT_EQ(::mkfifo((folder / "fifo.txt").c_str(), 0644), 0) << std::strerror(errno);
  ASSERT_TRUE(make_socket_file(folder / "socket.txt")) << std::strerror(errno);
  std::filesystem::create_symlink("fifo.txt", folder / "link_to_fifo.txt");
  for (const char* name :
       {"folder.txt", "device.txt", "fifo.txt", "socket.txt", "link_to_fifo.txt"}) {
    for (const OpenMode mode : {OpenMode::kIfPresent, OpenMode::kCreate}) {
      AppendFile file;
      EXPECT_FALSE(file.open((folder / name).string(), mode)) << name;
      ASSERT_TRUE(file.failed()) << name;
      EXPECT_EQ(file.error().code, FileErrorCode::kNotRegularFile) << name;
      EXPECT_EQ(file.error().file, (folder / name).string()) << name;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder / "folder.txt"));
  EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"folder.txt", "device.txt", "fifo.txt",
                                                            "socket.txt", "link_to_fifo.txt"}));
}

TEST(AppendFileTest, OpeningAFileCutsItsTornTailOnlyWhenAsked) {
  TempDir folder;
  const std::string whole = e2e::history_blocks(2, 2, {2, 10}, 1000);
  folder.write("log_ini2.txt", whole + e2e::history_blocks(2, 2, {18}, 1000).substr(0, 60));
  AppendFile log;
  EXPECT_FALSE(log.open((folder / "absent.txt").string(), OpenMode::kIfPresent));
  EXPECT_FALSE(log.failed());
  EXPECT_FALSE(folder.exists("absent.txt"));
  ASSERT_TRUE(log.open((folder / "log_ini2.txt").string(), OpenMode::kIfPresent));
  EXPECT_FALSE(log.created());
  const AppendFile::TailRule rule{kHistoryTailWindow, [](std::string_view tail, bool from_start) {
                                    return kept_history_length(tail, from_start, 2);
                                  }};
  ASSERT_TRUE(log.judge_tail(rule));
  EXPECT_EQ(folder.read("log_ini2.txt"),
            whole + e2e::history_blocks(2, 2, {18}, 1000).substr(0, 60));
  ASSERT_TRUE(log.cut_torn_tail());
  log.append(e2e::history_blocks(2, 2, {18}, 1000));
  ASSERT_TRUE(log.write_out());
  EXPECT_EQ(folder.read("log_ini2.txt"), whole + e2e::history_blocks(2, 2, {18}, 1000));
}

// A write the system refuses (here a file size limit, as a full disk would)
// fails the file for good: later writes and syncs do nothing.
TEST(AppendFileTest, AFailedWriteKeepsTheFileFailed) {
  TempDir folder;
  AppendFile file;
  ASSERT_TRUE(file.open((folder / "results1.txt").string(), OpenMode::kCreate));
  EXPECT_TRUE(file.created());
  file.append("first\n");
  ASSERT_TRUE(file.write_out());

  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const rlimit small{10, old_limit.rlim_max};
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  file.append("a line far longer than the limit\n");
  const bool written = file.write_out();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(written);
  ASSERT_TRUE(file.failed());
  EXPECT_EQ(file.error().file, (folder / "results1.txt").string());
  EXPECT_EQ(file.error().code, FileErrorCode::kCannotWrite);
  EXPECT_EQ(file.error().reason, "File too large");
  file.append("more\n");
  EXPECT_FALSE(file.write_out());
  EXPECT_FALSE(file.sync());
  EXPECT_FALSE(file.close());
  EXPECT_EQ(folder.read("results1.txt").substr(0, 6), "first\n");
  EXPECT_EQ(folder.read("results1.txt").find("more"), std::string::npos);
}

// A close that fails is a failed write: the text may not be on the disk.
TEST(AppendFileTest, AFailedCloseIsAFailedWrite) {
  TempDir folder;
  const std::filesystem::path path = folder / "results1.txt";
  AppendFile file;
  ASSERT_TRUE(file.open(path.string(), OpenMode::kCreate));
  file.append("first\n");
  ASSERT_TRUE(file.write_out());
  // The descriptor closed behind the file's back makes its close fail.
  bool closed = false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == path) {
      closed = ::close(std::stoi(entry.path().filename().string())) == 0;
      break;
    }
  }
  ASSERT_TRUE(closed);
  EXPECT_FALSE(file.close());
  ASSERT_TRUE(file.failed());
  EXPECT_EQ(file.error().code, FileErrorCode::kCannotWrite);
  EXPECT_EQ(file.error().reason, "Bad file descriptor");
  EXPECT_EQ(folder.read("results1.txt"), "first\n");
}
