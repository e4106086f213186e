// The command line of the real executable: every argument list other than
// none is answered at once, in an empty folder that must stay empty, with
// the exit code and the one stream the answer belongs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

struct CommandLineCase {
  std::string name;
  std::vector<std::string> arguments;
  int exit_code;
  bool on_stdout;    // else on stderr; the other stream stays empty
  std::string text;  // what is printed, or its start when `whole` is false
  bool whole = true;
};

void PrintTo(const CommandLineCase& row, std::ostream* out) { *out << row.name; }

CommandLineCase answered(std::string name, std::vector<std::string> arguments, std::string text,
                         bool whole) {
  return {std::move(name), std::move(arguments), 0, true, std::move(text), whole};
}

CommandLineCase refused(std::string name, std::vector<std::string> arguments,
                        const std::string& complaint) {
  return {std::move(name), std::move(arguments), 2, false,
          "painter: " + complaint + " (see painter --help)\n"};
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, AnswersAtOnceAndLeavesTheFolderEmpty) {
  const CommandLineCase& row = GetParam();
  TempDir dir;
  const ProgramRun run = run_painter(dir.path(), row.arguments);
  EXPECT_EQ(run.exit_code, row.exit_code);
  const std::string& spoken = row.on_stdout ? run.out : run.err;
  const std::string& silent = row.on_stdout ? run.err : run.out;
  if (row.whole) {
    EXPECT_EQ(spoken, row.text);
  } else {
    EXPECT_TRUE(spoken.starts_with(row.text)) << spoken;
  }
  EXPECT_EQ(silent, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

const std::string kUsageStart = "Usage: painter [--check [DIR] | --help | --version]\n";

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, CommandLine,
    testing::Values(
        answered("Help", {"--help"}, kUsageStart, false),
        answered("ShortHelp", {"-h"}, kUsageStart, false),
        answered("Version", {"--version"}, "painter " PAINTER_VERSION "\n", true),
        refused("UnknownOption", {"--frobnicate"}, "unknown argument '--frobnicate'"),
        refused("NearMissOption", {"-help"}, "unknown argument '-help'"),
        refused("StrayWord", {"results1.txt"}, "unknown argument 'results1.txt'"),
        refused("EmptyArgument", {""}, "unknown argument ''"),
        refused("ControlCharactersStayOnOneLine", {"a\nb\x1b"}, "unknown argument 'a\\x0ab\\x1b'"),
        refused("OptionAfterValidOne", {"--version", "--help"},
                "unexpected argument '--help' after '--version'"),
        refused("WordAfterHelp", {"-h", "current0.ini"},
                "unexpected argument 'current0.ini' after '-h'"),
        refused("UnknownBeforeValid", {"--frobnicate", "--help"},
                "unknown argument '--frobnicate'"),
        refused("OptionAsTheFolderToCheck", {"--check", "--help"}, "unknown option '--help'"),
        refused("TwoFoldersToCheck", {"--check", "a", "b"}, "unexpected argument 'b' after 'a'")),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

TEST(CommandLineHelp, ShortAndLongFormGiveTheSameText) {
  TempDir dir;
  EXPECT_EQ(run_painter(dir.path(), {"-h"}).out, run_painter(dir.path(), {"--help"}).out);
}

// The usage is a screen: the manual page holds the rest, and the usage says
// where to find it.
TEST(CommandLineHelp, FitsAScreenAndPointsToTheManual) {
  TempDir dir;
  const std::string usage = run_painter(dir.path(), {"--help"}).out;
  std::vector<std::string> lines;
  for (size_t start = 0; start < usage.size();) {
    const size_t end = usage.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the usage does not end in a newline";
    lines.push_back(usage.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_LE(lines.size(), 25U) << usage;
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80U) << line;
  EXPECT_NE(usage.find("painter(1)"), std::string::npos) << usage;
  EXPECT_NE(usage.find("Exit status: "), std::string::npos) << usage;
}

}  // namespace
