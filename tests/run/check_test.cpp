// painter --check on the real executable: folders made by a small real run
// (thread 0 over a dense stretch, the others idle), then damaged one way
// each, give their exact report, verdict and exit code, and are left as
// they were. A run holding the folder makes the check refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/expected_files.h"
#include "support/painter_message.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

using namespace e2e;

constexpr std::int64_t kBegin = 4060219978160;
constexpr std::int64_t kEnd = 4063219978160;
constexpr std::int64_t kStep = 25600000;  // between two save points of a thread
constexpr size_t kBlockLines = 7;
// The results file's lines before the first record: a blank, four header
// lines, the blank the first record's newline leaves.
constexpr size_t kHeaderLines = 6;

std::string joined(const std::vector<std::string>& lines, bool final_newline = true) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || final_newline) text += '\n';
  }
  return text;
}

// The folder of thread 0's run over kBegin .. kEnd, made once.
class CheckedFolder : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new TempDir;
    write_idle_states(*base_, {0});
    base_->write(state_name(0), state_text(0, kBegin, kEnd));
    const ProgramRun run = run_painter(base_->path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    valid_ = new std::vector<std::int64_t>(valid_in_share(kBegin, kEnd));
  }
  static void TearDownTestSuite() {
    delete base_;
    delete valid_;
  }

  // A copy of the run's folder.
  static void copy_base(const TempDir& dir) {
    std::filesystem::copy(base_->path(), dir.path(), std::filesystem::copy_options::recursive);
  }
  static const std::vector<std::int64_t>& valid() { return *valid_; }

  static TempDir* base_;
  static std::vector<std::int64_t>* valid_;
};

TempDir* CheckedFolder::base_ = nullptr;
std::vector<std::int64_t>* CheckedFolder::valid_ = nullptr;

// The lines of the idle threads 1 to 7.
std::string idle_lines() {
  std::string lines;
  for (int a = 1; a < 8; ++a) {
    lines += "thread " + std::to_string(a) +
             ": 1 .. 1, ended: 0 valid paintings due, 0 recorded, "
             "0 repeats\n";
  }
  return lines;
}

std::string walk() {
  return "thread 0's walk " + std::to_string(kBegin) + " .. " + std::to_string(kEnd);
}

std::int64_t save_point(std::int64_t k) { return kBegin + k * kStep; }

// How many of the run's valid paintings lie below `index`.
size_t valid_below(const std::vector<std::int64_t>& valid, std::int64_t index) {
  size_t count = 0;
  while (count < valid.size() && valid[count] < index) ++count;
  return count;
}

// Where the symbol of link XA stands in a record line with its newline.
size_t line_symbol_at() { return record_line(1, kBegin).find("name XA a = ") + 12; }

struct Damage {
  std::string name;
  // Changes the copy of the run's folder; may read the valid paintings.
  std::function<void(const TempDir&, const std::vector<std::int64_t>&)> apply;
  // The report for those valid paintings: thread 0's line, then the notes
  // and problems, then the verdict.
  std::function<std::string(const std::vector<std::int64_t>&)> report;
  int exit_code;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// Replaces line `number` (1 for the first) of the file with `with`, or
// removes it when `with` holds nothing.
void edit_line(const TempDir& dir, const std::string& name, size_t number,
               const std::vector<std::string>& with) {
  std::vector<std::string> lines = lines_of(dir.read(name));
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(number - 1));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(number - 1), with.begin(), with.end());
  dir.write(name, joined(lines));
}

// Adds `line` after line `number`.
void insert_line(const TempDir& dir, const std::string& name, size_t number,
                 const std::string& line) {
  std::vector<std::string> lines = lines_of(dir.read(name));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(number), line);
  dir.write(name, joined(lines));
}

// The results file of a run stopped before index `stop`: its records below.
std::string results_before(const TempDir& dir, const std::vector<std::int64_t>& valid,
                           std::int64_t stop) {
  const std::vector<std::string> lines = lines_of(dir.read(results_name(0)));
  const std::vector<std::string> kept(
      lines.begin(),
      lines.begin() + static_cast<std::ptrdiff_t>(kHeaderLines + valid_below(valid, stop)));
  return joined(kept, false);
}

std::string thread0_ended(size_t due, size_t recorded, size_t repeats = 0) {
  return "thread 0: " + std::to_string(kBegin) + " .. " + std::to_string(kEnd) +
         ", ended: " + std::to_string(due) + " valid paintings due, " + std::to_string(recorded) +
         " recorded, " + std::to_string(repeats) + " repeats\n";
}

std::string thread0_at(std::int64_t at, size_t due, size_t recorded) {
  return "thread 0: " + std::to_string(kBegin) + " .. " + std::to_string(kEnd) + ", at " +
         std::to_string(at) + ": " + std::to_string(due) + " of 84 valid paintings due so far, " +
         std::to_string(recorded) + " recorded, 0 repeats\n";
}

std::string problems_verdict(size_t problems, size_t recorded, size_t due = 84) {
  return "PROBLEMS: " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
         " in 1 file; " + std::to_string(recorded) + " of " + std::to_string(due) +
         " valid paintings due so far recorded\n";
}

// A run of the log that no header of the results file begins: what a
// file cut, put back or deleted leaves, and a note.
std::string no_header(size_t line, std::int64_t first, std::int64_t end = kEnd) {
  return "note: log_ini0.txt:" + std::to_string(line) + ": the start at position " +
         std::to_string(first) + " (begin 0, end " + std::to_string(end) +
         ") has no header in results1.txt (a file cut, put back or deleted)\n";
}

std::string set_by_hand(std::int64_t position) {
  return "note: current0.ini: start set by hand at " + std::to_string(position) +
         ": nothing in the folder explains it, so nothing below it is due but what "
         "log_ini0.txt shows walked\n";
}

std::string in_progress(size_t due) {
  return "in progress: all " + std::to_string(due) +
         " valid paintings due so far recorded, of 84 in " + walk() + "; 0 problems\n";
}

const std::string kComplete =
    "complete: all 84 valid paintings of " + walk() + " recorded; 0 problems\n";

// A valid painting in the range but on thread 1's walk, and one of thread
// 0's walk past the range.
std::int64_t other_walk_painting() { return valid_in_share(kBegin + 1, kEnd)[10]; }
std::int64_t past_range_painting() { return valid_in_share(kEnd, kEnd + 100000000000)[0]; }

// The save point where the damaged runs stop or were killed, and the last
// one of the run.
const std::int64_t kStop = save_point(60);
const std::int64_t kLastSave = save_point(117);

std::string missing(std::int64_t index, std::int64_t below) {
  return "results1.txt:2: no record of valid painting " + std::to_string(index) + ", due below " +
         std::to_string(below) + "\n";
}

std::vector<Damage> damages() {
  // Line 40 of the results file holds the record of valid painting 33.
  constexpr size_t kLine = kHeaderLines + 34;
  using Valid = const std::vector<std::int64_t>&;
  return {
      {"Finished", [](const TempDir&, Valid) {},
       [](Valid) { return thread0_ended(84, 84) + kComplete; }, 0},
      {"InProgress",
       // As Ctrl-C leaves it: the records below the save point it stopped
       // at, the state file and the last block at that save point.
       [](const TempDir& dir, Valid valid) {
         dir.write(results_name(0), results_before(dir, valid, kStop));
         dir.write(state_name(0), state_text(0, kStop, kEnd));
         const std::vector<std::string> log = lines_of(dir.read(history_name(0)));
         dir.write(history_name(0), joined({log.begin(), log.begin() + 61 * kBlockLines}));
       },
       [](Valid valid) {
         const size_t due = valid_below(valid, kStop);
         return thread0_at(kStop, due, due) + in_progress(due);
       },
       0},
      {"RecordDeletedFromTheMiddle",
       [](const TempDir& dir, Valid) { edit_line(dir, results_name(0), kLine, {}); },
       [](Valid valid) {
         return thread0_ended(84, 83) + missing(valid[33], kEnd) + problems_verdict(1, 83);
       },
       1},
      {"RecordOfAnotherThreadsWalk",
       [](const TempDir& dir, Valid) {
         insert_line(dir, results_name(0), kLine,
                     record_line(999, other_walk_painting()).substr(1));
       },
       [](Valid) {
         return thread0_ended(84, 84) + "results1.txt:41: painting " +
                std::to_string(other_walk_painting()) +
                " is not on the walk of this start (4060219978160 + 8k)\n" +
                problems_verdict(1, 84);
       },
       1},
      {"RecordOutsideItsRunsRange",
       [](const TempDir& dir, Valid) {
         insert_line(dir, results_name(0), kHeaderLines + 84,
                     record_line(999, past_range_painting()).substr(1));
       },
       [](Valid) {
         return thread0_ended(84, 84) + "results1.txt:91: painting " +
                std::to_string(past_range_painting()) +
                " lies outside the range 4060219978160 .. 4063219978160 that the header at line 2 "
                "declares\n" +
                problems_verdict(1, 84);
       },
       1},
      {"RecordWithTwoEqualSymbolsAtANode",
       [](const TempDir& dir, Valid) {
         std::string line = lines_of(dir.read(results_name(0)))[kLine - 1];
         const size_t xa = line.find("name XA a = ") + 12;
         const size_t xb = line.find("name XB a = ") + 12;
         line[xb] = line[xa];
         edit_line(dir, results_name(0), kLine, {line});
       },
       [](Valid valid) {
         const std::string symbol = record_line(1, valid[33]).substr(line_symbol_at(), 1);
         return thread0_ended(84, 83) +
                "results1.txt:40: not a valid painting: links XA and XB of node X both carry " +
                symbol + "\n" + missing(valid[33], kEnd) + problems_verdict(2, 83);
       },
       1},
      {"ALineTheProgramDoesNotWrite",
       [](const TempDir& dir, Valid) {
         insert_line(dir, results_name(0), kLine, "checked by hand: all fine");
       },
       [](Valid) {
         return thread0_ended(84, 84) + "results1.txt:41: not a line this program writes\n" +
                problems_verdict(1, 84);
       },
       1},
      {"CheckNumberChanged",
       [](const TempDir& dir, Valid) {
         std::string line = lines_of(dir.read(results_name(0)))[kLine - 1];
         const std::string number = line.substr(0, line.find(')'));
         edit_line(dir, results_name(0), kLine,
                   {std::to_string(std::stoll(number) + 1) + line.substr(number.size())});
       },
       [](Valid valid) {
         // Thread 0 alone numbers its checks 1, 2, ... from its start.
         const std::int64_t number = (valid[33] - kBegin) / 8 + 1;
         return thread0_ended(84, 84) + "results1.txt:40: check number " +
                std::to_string(number + 1) +
                ", where the only thread checking in this start numbers its check " +
                std::to_string(number) + "\n" + problems_verdict(1, 84);
       },
       1},
      {"TornLastRecord",
       // As a kill leaves it: two records past the state file's save point,
       // then the start of a third.
       [](const TempDir& dir, Valid valid) {
         const size_t due = valid_below(valid, kStop);
         const std::string torn =
             lines_of(dir.read(results_name(0)))[kHeaderLines + due + 2].substr(0, 100);
         dir.write(results_name(0), results_before(dir, valid, valid[due + 2]) + "\n" + torn);
         dir.write(state_name(0), state_text(0, kStop, kEnd));
       },
       [](Valid valid) {
         const size_t due = valid_below(valid, kStop);
         return thread0_at(kStop, due, due) +
                "note: results1.txt:" + std::to_string(kHeaderLines + due + 3) +
                ": a torn line at the end, which the next start cuts\n" + in_progress(due);
       },
       0},
      {"NulBytesAfterATornRecord",
       // As a power failure can leave it: the start of a record, then NUL
       // bytes where the system had not finished the write.
       [](const TempDir& dir, Valid valid) {
         const size_t due = valid_below(valid, kStop);
         const std::string torn =
             lines_of(dir.read(results_name(0)))[kHeaderLines + due + 2].substr(0, 100);
         dir.write(results_name(0), results_before(dir, valid, valid[due + 2]) + "\n" + torn +
                                        std::string(5000, '\0'));
         dir.write(state_name(0), state_text(0, kStop, kEnd));
       },
       [](Valid valid) {
         const size_t due = valid_below(valid, kStop);
         const std::string line = std::to_string(kHeaderLines + due + 3);
         return thread0_at(kStop, due, due) + "note: results1.txt:" + line +
                ": a torn line at the end, which the next start cuts\n" +
                "note: results1.txt:" + line +
                ": 5000 NUL bytes at the end (what a power failure can leave), which the next "
                "start cuts\n" +
                in_progress(due);
       },
       0},
      // A state file past its log (cut): a whole number of save steps after
      // the first block of its run, so the program's own.
      {"StateFilePastItsLog",
       [](const TempDir& dir, Valid) {
         const std::vector<std::string> log = lines_of(dir.read(history_name(0)));
         dir.write(history_name(0), joined({log.begin(), log.begin() + 100 * kBlockLines}));
       },
       [](Valid) { return thread0_ended(84, 84) + kComplete; }, 0},
      {"CurrentMovedAheadByHandPastAStretchNeverWalked",
       [](const TempDir& dir, Valid valid) {
         dir.write(results_name(0), results_before(dir, valid, kStop));
         const std::vector<std::string> log = lines_of(dir.read(history_name(0)));
         dir.write(history_name(0), joined({log.begin(), log.begin() + 61 * kBlockLines}));
         dir.write(state_name(0), state_text(0, save_point(100) + 8, kEnd));
       },
       [](Valid valid) {
         const size_t due = valid_below(valid, kStop);
         return thread0_at(save_point(100) + 8, due, due) + set_by_hand(save_point(100) + 8) +
                in_progress(due);
       },
       0},
      // A second start re-checks the last stretch and closes again; the
      // results file is then cut down to that start's header: the log shows
      // the whole range walked, so every record is due.
      {"CutDownToItsLastHeader",
       [](const TempDir& dir, Valid) {
         ASSERT_EQ(run_painter(dir.path()).exit_code, 0);
         const std::string text = dir.read(results_name(0));
         dir.write(results_name(0), text.substr(text.rfind("\nbegin painting")));
       },
       [](Valid valid) {
         std::string report = thread0_ended(84, 0) + no_header(1, kBegin);
         for (size_t i = 0; i < 20; ++i) {
           report += "results1.txt: no record of valid painting " + std::to_string(valid[i]) +
                     ", due below " + std::to_string(kEnd) + "\n";
         }
         return report + "results1.txt: 64 more problems not shown\n" +
                "PROBLEMS: 84 problems in 1 file; 0 of 84 valid paintings due so far recorded\n";
       },
       1},
      // The start after a stale copy goes back to the save point before its
      // first missing record, and records again what it walks from there:
      // the repeats of a resume, once all is recorded.
      {"AfterTheRunsOwnRecovery",
       [](const TempDir& dir, Valid valid) {
         dir.write(results_name(0), results_before(dir, valid, valid[40]));
         ASSERT_EQ(run_painter(dir.path()).exit_code, 1);
       },
       [](Valid valid) {
         const std::int64_t back = save_point((valid[39] + 8 - kBegin) / kStep);
         return thread0_ended(84, 84, 40 - valid_below(valid, back)) + kComplete;
       },
       0},
      // Edits no run makes: the three files no longer agree. A state file's
      // begin that is not its save point's is a problem; a header or a block
      // whose start has no partner in the other file looks as a file cut or
      // put back leaves it, and loses no record: a note.
      {"StateBeginRaised",
       [](const TempDir& dir, Valid) { dir.write(state_name(0), state_text(8, kLastSave, kEnd)); },
       [](Valid) {
         return thread0_ended(84, 84) + "current0.ini: begin 8 and end " + std::to_string(kEnd) +
                " are not the begin 0 and end " + std::to_string(kEnd) + " of the save point " +
                std::to_string(kLastSave) + " that log_ini0.txt holds\n" + problems_verdict(1, 84);
       },
       1},
      {"ABlockRepeated",
       [](const TempDir& dir, Valid) {
         std::vector<std::string> log = lines_of(dir.read(history_name(0)));
         const std::vector<std::string> block(log.begin() + 350, log.begin() + 357);
         log.insert(log.begin() + 357, block.begin(), block.end());
         dir.write(history_name(0), joined(log));
       },
       [](Valid) {
         return thread0_at(kLastSave, 84, 84) + no_header(358, save_point(50)) + in_progress(84);
       },
       0},
      {"EveryBlocksEndChanged",
       [](const TempDir& dir, Valid) {
         std::vector<std::string> log = lines_of(dir.read(history_name(0)));
         for (std::string& line : log) {
           if (line == std::to_string(kEnd)) line = std::to_string(kEnd + 8);
         }
         dir.write(history_name(0), joined(log));
       },
       [](Valid) {
         return thread0_at(kLastSave, 84, 84) + no_header(1, kBegin, kEnd + 8) + in_progress(84);
       },
       0},
      {"EveryHeadersBeginRaised",
       [](const TempDir& dir, Valid) {
         ASSERT_EQ(run_painter(dir.path()).exit_code, 0);
         std::vector<std::string> lines = lines_of(dir.read(results_name(0)));
         for (std::string& line : lines) {
           if (line.starts_with("begin/currpos 0 / ")) line.replace(14, 1, "8");
         }
         dir.write(results_name(0), joined(lines));
       },
       [](Valid) {
         return thread0_at(kLastSave, 84, 84) + "note: results1.txt:2: the start at position " +
                std::to_string(kBegin) +
                " begins no run of save points in log_ini0.txt (a file cut, put back or "
                "deleted)\n" +
                no_header(1, kBegin) + no_header(827, kLastSave) + in_progress(84);
       },
       0},
      {"ASecondStartsHeaderDeleted",
       [](const TempDir& dir, Valid) {
         ASSERT_EQ(run_painter(dir.path()).exit_code, 0);
         const std::string text = dir.read(results_name(0));
         const size_t header = text.rfind("\nbegin painting");
         const size_t positions_end = text.find('\n', text.find("begin/currpos", header));
         dir.write(results_name(0), text.substr(0, header) + text.substr(positions_end));
       },
       [](Valid) {
         return thread0_at(kLastSave, 84, 84) + no_header(827, kLastSave) +
                "results1.txt:94: a closing line outside any start's stretch\n" +
                problems_verdict(1, 84);
       },
       1},
      {"StateFileRefusedAsTheRunRefusesIt",
       [](const TempDir& dir, Valid) { dir.write(state_name(0), "0 later 4063219978160\n"); },
       [](Valid) {
         return thread0_ended(84, 84) +
                "current0.ini: bad state file: the second field is not a number\n" +
                problems_verdict(1, 84);
       },
       1},
      {"HistoryBlockCutInTheMiddle",
       // Block 51 (lines 351 to 357) loses its begin, label and position.
       [](const TempDir& dir, Valid) {
         for (int i = 0; i < 3; ++i) edit_line(dir, history_name(0), 353, {});
       },
       [](Valid) {
         return thread0_ended(84, 84) + "log_ini0.txt:351: a history block cut short or damaged\n" +
                problems_verdict(1, 84);
       },
       1},
      {"RepeatsAfterAKill",
       // A kill leaves the state file at a save point behind the records:
       // the next start writes those past it again.
       [](const TempDir& dir, Valid) {
         dir.write(state_name(0), state_text(0, kStop, kEnd));
         ASSERT_EQ(run_painter(dir.path()).exit_code, 0);
       },
       [](Valid valid) {
         return thread0_ended(84, 84, 84 - valid_below(valid, kStop)) + kComplete;
       },
       0},
      {"ResultsFileReplacedByAnOlderCopy",
       [](const TempDir& dir, Valid valid) {
         dir.write(results_name(0), results_before(dir, valid, valid[40]));
       },
       [](Valid valid) {
         const size_t due = valid_below(valid, kLastSave);
         std::string report = thread0_at(kLastSave, due, 40);
         for (size_t i = 40; i < 60; ++i) report += missing(valid[i], kLastSave);
         return report + "results1.txt: " + std::to_string(due - 60) +
                " more problems not shown\n" + problems_verdict(due - 40, 40, due);
       },
       1},
  };
}

class CheckReport : public CheckedFolder, public testing::WithParamInterface<Damage> {};

TEST_P(CheckReport, IsExactAndChangesNothing) {
  const Damage& damage = GetParam();
  TempDir dir;
  copy_base(dir);
  damage.apply(dir, valid());
  const std::map<std::string, std::string> before = folder_files(dir);
  const ProgramRun check = run_painter(dir.path(), {"--check"});
  const std::string report = damage.report(valid());
  // Thread 0's line first, then the idle threads' lines, then the rest.
  const size_t first_line_end = report.find('\n') + 1;
  expect_same_text(check.out,
                   report.substr(0, first_line_end) + idle_lines() + report.substr(first_line_end),
                   "the report");
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.exit_code, damage.exit_code);
  expect_folder(dir, before);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, CheckReport, testing::ValuesIn(damages()),
                         [](const testing::TestParamInfo<Damage>& info) {
                           return info.param.name;
                         });

// The folder named on the command line is checked, not the current one.
TEST_F(CheckedFolder, ChecksTheFolderItIsGiven) {
  TempDir elsewhere;
  const ProgramRun check = run_painter(elsewhere.path(), {"--check", base_->path().string()});
  expect_same_text(check.out, thread0_ended(84, 84) + idle_lines() + kComplete, "the report");
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// A run holds the folder: the check reads nothing and says why, with the
// run's own message for a folder in use.
TEST_F(CheckedFolder, RefusesWhileARunHoldsTheFolder) {
  const int holder = ::open(base_->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const ProgramRun check = run_painter(base_->path(), {"--check"});
  ::close(holder);
  EXPECT_EQ(check.exit_code, 3);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, folder_in_use_message(*base_));
}

TEST(Check, AFolderWithoutTheProgramsFilesIsAProblem) {
  TempDir dir;
  std::string report;
  for (int a = 0; a < 8; ++a) {
    report += "thread " + std::to_string(a) + ": not started (none of its files is here)\n";
  }
  const ProgramRun check = run_painter(dir.path(), {"--check"});
  EXPECT_EQ(check.out, report + "PROBLEMS: no state files, results files or history logs here\n");
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  const ProgramRun absent = run_painter(dir.path(), {"--check", "no-such-folder"});
  EXPECT_EQ(absent.err, "painter: no-such-folder: cannot open: No such file or directory\n");
  EXPECT_EQ(absent.exit_code, 1);
}

}  // namespace
