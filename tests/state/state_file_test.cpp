#include "state/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace {

// The parser after the whole of `text`, in one piece.
StateTextParser parsed_whole(std::string_view text) {
  StateTextParser parser;
  if (!parser.feed(text)) parser.finish();
  return parser;
}

}  // namespace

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
      {" \t-5\r\n+6\n101559956668416 and whatever follows", false, {-5, 6, 101559956668416}, ""},
      {"-9223372036854775808 0 0", false, {-9223372036854775807 - 1, 0, 0}, ""},
      // Each number ends at white space or at the end of the text, and none
      // lies above 6^18; the problem names the field that breaks the rule.
      {"1 2 3abc", false, {}, "the third field is not a number"},
      {"0 4060219978160 1e13", false, {}, "the third field is not a number"},
      {"0 4060219978160 4,063,219,978,160", false, {}, "the third field is not a number"},
      {"0 4060219978160 4.06e12", false, {}, "the third field is not a number"},
      {"0x10 0 20", false, {}, "the first field is not a number"},
      {"1 2 101559956668417",
       false,
       {},
       "the third number is above 101559956668416, the number of paintings"},
      {"101559956668417 2 3",
       false,
       {},
       "the first number is above 101559956668416, the number of paintings"},
      {"1 9223372036854775807 3",
       false,
       {},
       "the second number is above 101559956668416, the number of paintings"},
      {"", true, {}, ""},
      {" \n\t\n", true, {}, ""},
      {"7\nend\n", false, {}, "the second field is not a number"},
      {"x 1 2", false, {}, "the first field is not a number"},
      {"1 2 -", false, {}, "the third field is not a number"},
      {"1x 2 3", false, {}, "the first field is not a number"},
      {"1 9223372036854775808 3", false, {}, "the second number is out of range"},
      {"1 2 -9223372036854775809", false, {}, "the third number is out of range"},
      {"1 2", false, {}, "fewer than three numbers"},
      {"5\n", false, {}, "fewer than three numbers"},
      // Spellings of the run's ranges: lines, tabs and carriage returns,
      // signs and a note after the numbers, negative numbers, an end below
      // the position, an end of 0 (all combinations), the extremes.
      {"4060219000000\n4060219978144\n4060220018144\n",
       false,
       {4060219000000, 4060219978144, 4060220018144},
       ""},
      {"\t4060219000000\r\n4060219978144\t\r\n4060220018144\r\n",
       false,
       {4060219000000, 4060219978144, 4060220018144},
       ""},
      {"+4060219000000 +4060219978144 +4060220018144 saved by hand\n",
       false,
       {4060219000000, 4060219978144, 4060220018144},
       ""},
      {"-1000000 4060219978144 4060220018144", false, {-1000000, 4060219978144, 4060220018144}, ""},
      {"100000000000000 101559956668400 0", false, {100000000000000, 101559956668400, 0}, ""},
      {"-5 -5 -5", false, {-5, -5, -5}, ""},
      {"3 11 -1", false, {3, 11, -1}, ""},
      {"-9223372036854775808 -9223372036854775808 -9223372036854775800",
       false,
       {-9223372036854775807 - 1, -9223372036854775807 - 1, -9223372036854775800},
       ""},
      {"101559956668416 101559956668416 101559956668416",
       false,
       {101559956668416, 101559956668416, 101559956668416},
       ""},
      // What is not three numbers, each field's problem named.
      {"begin 3 8", false, {}, "the first field is not a number"},
      {"3 x 8", false, {}, "the second field is not a number"},
      {"3\n3\nend\n", false, {}, "the third field is not a number"},
      {"3.5 3 8", false, {}, "the first field is not a number"},
      {"- 3 3 8", false, {}, "the first field is not a number"},
      {std::string(16, '\0'), false, {}, "the first field is not a number"},
      {"9223372036854775808 3 8", false, {}, "the first number is out of range"},
      {"3 -9223372036854775809 8", false, {}, "the second number is out of range"},
      {"3 3 123456789012345678901234567890", false, {}, "the third number is out of range"},
      // Tokens longer than any the parser keeps of a cut one.
      {std::string(100, '0') + "7 -" + std::string(100, '0') + "8 +" + std::string(70, '0') + "9",
       false,
       {7, -8, 9},
       ""},
      {"1 2 1" + std::string(100, '0'), false, {}, "the third number is out of range"},
      {"1 2 1" + std::string(100, '0') + "x", false, {}, "the third field is not a number"},
  };
  for (const Case& c : cases) {
    const StateTextParser parser = parsed_whole(c.text);
    const std::optional<StatePositions>& positions = parser.positions();
    EXPECT_EQ(parser.problem(), c.problem) << c.text;
    if (c.blank || !c.problem.empty()) {
      EXPECT_FALSE(positions) << c.text;
      continue;
    }
    ASSERT_TRUE(positions) << c.text;
    EXPECT_EQ(positions->begin_pos, c.positions.begin_pos) << c.text;
    EXPECT_EQ(positions->current_pos, c.positions.current_pos) << c.text;
    EXPECT_EQ(positions->end_pos, c.positions.end_pos) << c.text;
  }
  // A file is read in chunks: wherever the text is split, and into however
  // many pieces, it reads the same as in one piece.
  for (const Case& c : cases) {
    const StateTextParser whole_text = parsed_whole(c.text);
    const std::string& whole_problem = whole_text.problem();
    const std::optional<StatePositions>& whole = whole_text.positions();
    for (size_t piece = 1; piece <= c.text.size(); ++piece) {
      for (size_t first = 0; first <= c.text.size(); first += piece) {
        StateTextParser parser;
        bool done = parser.feed(std::string_view(c.text).substr(0, first));
        for (size_t at = first; !done && at < c.text.size(); at += piece) {
          done = parser.feed(std::string_view(c.text).substr(at, piece));
        }
        if (!done) parser.finish();
        EXPECT_EQ(parser.problem(), whole_problem) << c.text << " split at " << first;
        ASSERT_EQ(parser.positions().has_value(), whole.has_value()) << c.text;
        if (whole) {
          EXPECT_EQ(parser.positions()->end_pos, whole->end_pos) << c.text << " at " << first;
        }
      }
    }
  }
}

TEST(StateFileTest, ParserStopsOnceTheOutcomeIsKnown) {
  // Done after the character that ends the third number, or after the first
  // thing that is not a number; a number at the end waits for more digits.
  StateTextParser ended;
  EXPECT_FALSE(ended.feed("1 2 3"));
  EXPECT_TRUE(ended.feed("4 and the rest is never read"));
  ASSERT_TRUE(ended.positions());
  EXPECT_EQ(ended.positions()->end_pos, 34);
  StateTextParser refused;
  EXPECT_TRUE(refused.feed("1 x"));
  EXPECT_EQ(refused.problem(), "the second field is not a number");
  StateTextParser blanks;
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(blanks.feed(std::string(4096, ' ')));
  EXPECT_FALSE(blanks.feed("-9223372036854775808\n0 "));
  EXPECT_TRUE(blanks.feed("12\n"));
  ASSERT_TRUE(blanks.positions());
  EXPECT_EQ(blanks.positions()->begin_pos, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(blanks.positions()->end_pos, 12);
}

TEST(StateFileTest, ReadingTellsAbsentFromBadFromUnreadable) {
  TempDir folder;
  // What reading `name` gives: the positions, or the failure.
  struct Read {
    std::optional<StatePositions> positions;
    std::optional<FileError> error;
  };
  auto read = [&folder](const char* name) {
    Read result;
    SmallFile file;
    result.error = read_state_file(file, (folder / name).string(), result.positions);
    return result;
  };
  const Read none = read("none.ini");
  EXPECT_FALSE(none.error || none.positions);
  folder.write("blank.ini", "\n\n");
  const Read blank = read("blank.ini");
  EXPECT_FALSE(blank.error || blank.positions);
  folder.write("bad.ini", "1 2");
  const Read bad = read("bad.ini");
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->file, (folder / "bad.ini").string());
  EXPECT_EQ(bad.error->code, FileErrorCode::kBadStateFile);
  EXPECT_EQ(bad.error->reason, "fewer than three numbers");
  // A link loop cannot be read, and is no fresh start either.
  std::filesystem::create_symlink("loop.ini", folder / "loop.ini");
  const Read loop = read("loop.ini");
  ASSERT_TRUE(loop.error);
  EXPECT_EQ(loop.error->code, FileErrorCode::kBadStateFile);
  EXPECT_EQ(loop.error->reason, "cannot read: Too many levels of symbolic links");
  // A link is followed; only a regular file is a state file, and nothing else
  // is waited on or read forever.
  folder.write("target.ini", "4 5 6");
  std::filesystem::create_symlink("target.ini", folder / "linked.ini");
  const Read linked = read("linked.ini");
  ASSERT_TRUE(linked.positions);
  EXPECT_EQ(linked.positions->end_pos, 6);
  std::filesystem::create_symlink("/dev/zero", folder / "zero.ini");
  ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0644), 0);
  std::filesystem::create_directory(folder / "dir.ini");
  for (const char* name : {"zero.ini", "fifo.ini", "dir.ini"}) {
    const Read refused = read(name);
    ASSERT_TRUE(refused.error) << name;
    EXPECT_EQ(refused.error->code, FileErrorCode::kBadStateFile) << name;
    EXPECT_EQ(refused.error->reason, "not a regular file") << name;
  }
  // A link to nothing is no fresh start: its file may be on a drive not
  // mounted. A chain of links is followed.
  std::filesystem::create_symlink("/nonexistent/x.ini", folder / "dangling.ini");
  std::filesystem::create_symlink("dangling.ini", folder / "chain_to_nothing.ini");
  for (const char* name : {"dangling.ini", "chain_to_nothing.ini"}) {
    const Read refused = read(name);
    ASSERT_TRUE(refused.error) << name;
    EXPECT_FALSE(refused.positions) << name;
    EXPECT_EQ(refused.error->code, FileErrorCode::kBadStateFile) << name;
    EXPECT_EQ(refused.error->reason, "a link to nothing") << name;
  }
  std::filesystem::create_symlink("linked.ini", folder / "chain.ini");
  const Read chain = read("chain.ini");
  ASSERT_TRUE(chain.positions);
  EXPECT_EQ(chain.positions->end_pos, 6);
  // Blanks far past any read chunk, then the numbers.
  folder.write("blanks.ini", std::string(200000, '\n') + "7 8 9");
  const Read blanks = read("blanks.ini");
  ASSERT_TRUE(blanks.positions);
  EXPECT_EQ(blanks.positions->end_pos, 9);
  // Numbers longer than a read chunk.
  folder.write("long.ini", std::string(40000, '0') + "7 8 1" + std::string(40000, '0'));
  const Read long_numbers = read("long.ini");
  ASSERT_TRUE(long_numbers.error);
  EXPECT_EQ(long_numbers.error->reason, "the third number is out of range");
  folder.write("zeros.ini", "7 8 " + std::string(40000, '0') + "9");
  const Read zeros = read("zeros.ini");
  ASSERT_TRUE(zeros.positions);
  EXPECT_EQ(zeros.positions->end_pos, 9);
}
