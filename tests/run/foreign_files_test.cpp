// What sits at the calculator's file names that it did not write is not its
// own: never cut, deleted, waited on or written through to create something
// elsewhere. Each row puts one kind of thing at thread 3's results file,
// history log or state file, in a fresh folder, and runs the real program
// (the other threads idle): either the thread runs and every byte that was
// there stays (a torn end the program itself left is still cut), or the
// thread is refused with one message naming the file, touches none of its
// files, and the run ends with exit code 1.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_files.h"
#include "support/painter_message.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace e2e;

const std::string kForeignEnd = "ends in text this program did not write; not touched";

// What is at one of the thread's names before the run.
enum class Entry {
  kAbsent,
  kFile,           // a regular file holding `text`
  kLinkOutside,    // a link to a regular file in another folder holding `text`
  kLinkToNothing,  // a link to a name in another folder where nothing is
};

struct Planted {
  Entry entry = Entry::kAbsent;
  std::string text;
  // When the thread runs: how many bytes of `text` stay, its own run after.
  size_t kept = 0;
};

struct ForeignCase {
  std::string name;
  Planted results;
  Planted history;
  bool state_link_to_nothing = false;
  // The file the thread is refused for and why; empty: the thread runs.
  std::string refused_file;
  std::string problem;
};

void PrintTo(const ForeignCase& row, std::ostream* out) { *out << row.name; }

Planted planted(Entry entry, std::string text = "", size_t kept = 0) {
  Planted what;
  what.entry = entry;
  what.text = std::move(text);
  what.kept = kept;
  return what;
}
// A file of which the first `kept` bytes stay when the thread runs.
Planted file(std::string text, size_t kept) { return planted(Entry::kFile, std::move(text), kept); }
Planted whole_file(std::string text) {
  const size_t size = text.size();
  return file(std::move(text), size);
}

// A row whose thread runs, or, given a file and a problem, is refused.
ForeignCase row(std::string name, Planted results, Planted history, std::string refused_file = "",
                std::string problem = "") {
  ForeignCase c;
  c.name = std::move(name);
  c.results = std::move(results);
  c.history = std::move(history);
  c.refused_file = std::move(refused_file);
  c.problem = std::move(problem);
  return c;
}

std::vector<ForeignCase> foreign_cases() {
  const std::vector<std::int64_t> valid = valid_in_share(kBusyBegin, kBusyEnd);
  const std::string header = results_header(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd);
  const std::string record = record_line(7, valid.at(0));
  const std::string torn_record = header + record + record_line(9, valid.at(1)).substr(0, 60);
  const std::string blocks =
      history_block(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd) +
      history_block(kBusyThread, kBusyBegin, kBusyBegin + kSaveDistance, kBusyEnd);
  const std::string next_block =
      history_block(kBusyThread, kBusyBegin, kBusyBegin + 2 * kSaveDistance, kBusyEnd);
  const std::string torn_block = blocks + next_block.substr(0, 100);
  const std::string idle = idle_results(kBusyThread);
  const std::string results = results_name(kBusyThread);
  const std::string history = history_name(kBusyThread);
  const std::string notes_line = "notes kept elsewhere\n";
  const Planted nothing = planted(Entry::kLinkToNothing);
  const std::string no_target = "cannot open: No such file or directory";
  std::vector<ForeignCase> cases;
  // Torn ends the program itself leaves, NUL bytes at the end among them,
  // are still cut: see the torn tails of end_to_end_test.cpp. Any other byte
  // after a NUL tail is foreign.
  const std::string nuls(3 * 65536, '\0');
  cases.push_back(row("ResultsTextAfterANulTailIsRefused", file(idle + nuls + "x", 0), Planted{},
                      results, kForeignEnd));
  // Whole lines that end in a newline are written after, ours or not;
  // a link to a regular file is followed.
  cases.push_back(
      row("ResultsWholeForeignLinesAreKept", whole_file("my notes\nsecond line\n"), Planted{}));
  cases.push_back(
      row("HistoryWholeForeignLinesAreKept", Planted{}, whole_file("notes\n=== heading ===\n")));
  cases.push_back(row("ResultsLinkedOutsideIsFollowed",
                      planted(Entry::kLinkOutside, notes_line, notes_line.size()), Planted{}));
  // Foreign text at the end: the thread is refused.
  cases.push_back(row("ResultsEndInAForeignLine",
                      file("a single line of precious text, no newline", 0), Planted{}, results,
                      kForeignEnd));
  cases.push_back(row("ResultsEndInAForeignSecondLine",
                      file("my notes\nline two without newline", 0), Planted{}, results,
                      kForeignEnd));
  cases.push_back(row("ResultsEndInAnotherThreadsLine", file(idle + "tread 5 started", 0),
                      Planted{}, results, kForeignEnd));
  cases.push_back(row("HistoryEndsInForeignText", Planted{},
                      file("notes\n=== heading ===\ntext", 0), history, kForeignEnd));
  cases.push_back(row("ResultsLinkedOutsideEndInForeignText",
                      planted(Entry::kLinkOutside, notes_line + "no newline at the end"), Planted{},
                      results, kForeignEnd));
  // A link to nothing is never followed to create its target. (A FIFO, a
  // socket and the like are among the file faults: not regular files.)
  cases.push_back(row("ResultsLinkToNothing", nothing, Planted{}, results, no_target));
  cases.push_back(row("HistoryLinkToNothing", Planted{}, nothing, history, no_target));
  ForeignCase state = row("StateLinkToNothing", Planted{}, Planted{}, state_name(kBusyThread),
                          "bad state file: a link to nothing");
  state.state_link_to_nothing = true;
  cases.push_back(state);
  // Both files are judged before either is cut.
  cases.push_back(row("TornResultsStayWhenTheHistoryIsRefused", file(torn_record, 0),
                      file("notes\n=== heading ===\ntext", 0), history, kForeignEnd));
  cases.push_back(row("TornHistoryStaysWhenTheResultsAreRefused",
                      file("my notes\nline two without newline", 0), file(torn_block, 0), results,
                      kForeignEnd));
  return cases;
}

// Puts `planted` at `name` in `dir`; a link's target goes to `outside`.
// Returns what the folder listing shows there afterwards, if anything.
std::optional<std::string> plant(const TempDir& dir, const TempDir& outside,
                                 const std::string& name, const Planted& planted) {
  const std::filesystem::path target = outside / ("outside-" + name);
  switch (planted.entry) {
    case Entry::kAbsent:
      return std::nullopt;
    case Entry::kFile:
      dir.write(name, planted.text);
      return planted.text;
    case Entry::kLinkOutside:
      outside.write(target.filename().string(), planted.text);
      std::filesystem::create_symlink(target, dir / name);
      return "-> " + target.string();
    case Entry::kLinkToNothing:
      std::filesystem::create_symlink(target, dir / name);
      return "-> " + target.string();
  }
  return std::nullopt;
}

class ForeignFiles : public testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignFiles, KeepEveryByteTheProgramDidNotWrite) {
  const ForeignCase& row = GetParam();
  TempDir dir;
  TempDir outside;
  write_idle_states(dir, {kBusyThread});
  const std::string state = state_text(kBusyBegin, kBusyBegin, kBusyEnd);
  std::optional<std::string> state_entry = state;
  if (row.state_link_to_nothing) {
    state_entry = plant(dir, outside, state_name(kBusyThread), planted(Entry::kLinkToNothing));
  } else {
    dir.write(state_name(kBusyThread), state);
  }
  const std::optional<std::string> results_entry =
      plant(dir, outside, results_name(kBusyThread), row.results);
  const std::optional<std::string> history_entry =
      plant(dir, outside, history_name(kBusyThread), row.history);

  const ProgramRun run = run_painter(dir.path());
  std::map<std::string, std::string> expected = idle_files({kBusyThread});
  std::map<std::string, std::string> expected_outside;
  // The text each planted entry must hold after the run; with `added`, the
  // thread's own text after the bytes that stay.
  const auto expect_entry = [&](const std::string& name, const Planted& planted,
                                const std::optional<std::string>& entry, const std::string& added) {
    const bool runs = row.refused_file.empty();
    const std::string text = runs ? planted.text.substr(0, planted.kept) + added : planted.text;
    if (planted.entry == Entry::kAbsent) {
      if (runs) expected[name] = added;
      return;
    }
    expected[name] = *entry;
    if (planted.entry == Entry::kFile) expected[name] = text;
    if (planted.entry == Entry::kLinkOutside) expected_outside["outside-" + name] = text;
  };
  if (row.refused_file.empty()) {
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    expected[state_name(kBusyThread)] =
        state_text(kBusyBegin, last_save_point(kBusyBegin, kBusyEnd), kBusyEnd);
    expect_entry(results_name(kBusyThread), row.results, results_entry,
                 solo_results(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd,
                              valid_in_share(kBusyBegin, kBusyEnd)));
    expect_entry(history_name(kBusyThread), row.history, history_entry,
                 solo_history(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd));
    expect_console(run.out, idle_consoles_but(kBusyThread, solo_console(kBusyThread, kBusyBegin,
                                                                        kBusyBegin, kBusyEnd)));
  } else {
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, painter_message(row.refused_file, row.problem) + threads_stopped_line(1));
    expected[state_name(kBusyThread)] = *state_entry;
    expect_entry(results_name(kBusyThread), row.results, results_entry, "");
    expect_entry(history_name(kBusyThread), row.history, history_entry, "");
    expect_console(run.out, idle_consoles_but(kBusyThread, {}));
  }
  expect_folder(dir, expected);
  // Nothing is created outside the folder, and nothing there changes.
  expect_folder(outside, expected_outside);
}

INSTANTIATE_TEST_SUITE_P(ForeignFiles, ForeignFiles, testing::ValuesIn(foreign_cases()),
                         [](const testing::TestParamInfo<ForeignCase>& info) {
                           return info.param.name;
                         });

// A state file reached through a chain of links into other folders is saved
// at the end of the chain: the links stay links, the file keeps its mode
// (and, when the tests run as root, its owner), and nothing beside it is
// created, removed or changed, whatever its name.
TEST(ForeignFiles, AStateFileAtTheEndOfAChainOfLinksIsSavedThereAlone) {
  TempDir dir;
  TempDir hop;
  TempDir home;
  write_idle_states(dir, {kBusyThread});
  // Longer than the saved text: its first save replaces the file.
  home.write(state_name(kBusyThread),
             state_text(kBusyBegin, kBusyBegin, kBusyEnd) + "range of thread 3\n");
  const std::filesystem::path state = home / state_name(kBusyThread);
  ASSERT_EQ(::chmod(state.c_str(), 0600), 0);
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody != nullptr) {
      ASSERT_EQ(::chown(state.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << std::strerror(errno);
    }
  }
  struct stat before {};
  ASSERT_EQ(::stat(state.c_str(), &before), 0);
  // A second name keeps the original file, so that its number cannot come
  // back for a file made later: every save makes a new file.
  TempDir keep;
  std::filesystem::create_hard_link(state, keep / "original.ini");
  const std::string original_text = keep.read("original.ini");
  const std::map<std::string, std::string> neighbours = {
      {state_name(kBusyThread) + ".tmp", "someone else's file\n"},
      {state_name(kBusyThread) + ".tmp-a1B2c3", "a name like the program's own\n"}};
  for (const auto& [name, text] : neighbours) home.write(name, text);
  std::filesystem::create_symlink(state, hop / "hop.ini");
  std::filesystem::create_symlink(hop / "hop.ini", dir / state_name(kBusyThread));

  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::map<std::string, std::string> expected = idle_files({kBusyThread});
  expected[state_name(kBusyThread)] = "-> " + (hop / "hop.ini").string();
  expected[results_name(kBusyThread)] = solo_results(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd,
                                                     valid_in_share(kBusyBegin, kBusyEnd));
  expected[history_name(kBusyThread)] = solo_history(kBusyThread, kBusyBegin, kBusyBegin, kBusyEnd);
  expect_folder(dir, expected);
  expect_folder(hop, {{"hop.ini", "-> " + state.string()}});
  std::map<std::string, std::string> expected_home = neighbours;
  expected_home[state_name(kBusyThread)] =
      state_text(kBusyBegin, last_save_point(kBusyBegin, kBusyEnd), kBusyEnd);
  expect_folder(home, expected_home);
  struct stat after {};
  ASSERT_EQ(::stat(state.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the state file should have been replaced";
  EXPECT_EQ(keep.read("original.ini"), original_text) << "the original file is never written";
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
}

}  // namespace
