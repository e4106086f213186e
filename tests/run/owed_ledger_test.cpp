// The randomized ledger: seeded sequences of what users and the world do to
// a folder (runs to the end, kill -9 at random moments, signals, hand-set
// starts ahead, back, on another walk, at a logged position or with a new
// end; a log deleted or cut, results cut or deleted, stale copies put back),
// with an outside ledger of what each thread was asked to walk and reached.
// After every step painter --check may report no problem but missing
// records (which a start redoes), and when a full run follows, it reports
// missing records exactly when that start says "records missing". At the
// end the folder is run to its end, and every valid painting the ledger
// owes is recorded. A hand start is written as the manual advises, begin
// equal to current; what a thread walked before the walk it is on is owed
// as far as its log shows it once damage has struck (no file shows more).
//
// PAINTER_LEDGER_SEED picks the first seed (default 1), PAINTER_LEDGER_SEQUENCES
// how many sequences run (default 2), PAINTER_LEDGER_STEPS their length
// (default 24): a longer run by hand is
//   PAINTER_LEDGER_SEQUENCES=200 build/tests/end_to_end_tests --gtest_filter='OwedLedger.*'
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected_files.h"
#include "support/read_back.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

using namespace e2e;

// A dense stretch: each thread's walks have valid paintings in it.
constexpr std::int64_t kRegion = 4060219978160;
constexpr std::int64_t kWidth = 3000000000;

std::uint64_t setting(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

struct Stretch {
  std::int64_t from;
  std::int64_t to;
};

// One busy thread as the ledger sees it.
struct Thread {
  int index = 0;
  std::vector<int> walks;  // remainders modulo 8 it may be set on
  // What it was last set to walk, and where the walk it is on began.
  std::int64_t begin = 0;
  std::int64_t end = 0;
  std::int64_t walk_from = 0;
  // What it walked and must keep recorded, each on the walk of its `from`.
  std::vector<Stretch> owed;
};

std::optional<std::vector<std::int64_t>> numbers_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::int64_t> numbers(3);
  for (std::int64_t& n : numbers) {
    if (!(in >> n)) return std::nullopt;
  }
  return numbers;
}

class Sequence {
 public:
  Sequence(std::uint64_t seed) : random_(seed) {
    write_idle_states(dir_, {0, 2});
    threads_.resize(2);
    threads_[0].index = 0;
    threads_[0].walks = {0, 4};
    threads_[1].index = 2;
    threads_[1].walks = {2, 6};
    for (Thread& thread : threads_) set_range(thread, random_walk(thread), std::nullopt);
  }

  void run(size_t steps) {
    for (size_t step = 0; step < steps; ++step) {
      act();
      if (testing::Test::HasFailure()) return;
    }
    finish();
  }

  std::string trail() const { return trail_; }

 private:
  std::int64_t pick(std::int64_t low, std::int64_t high) {  // in [low, high]
    return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
  }
  int random_walk(const Thread& thread) {
    return thread
        .walks[static_cast<size_t>(pick(0, static_cast<std::int64_t>(thread.walks.size()) - 1))];
  }
  // An index of walk `walk` in the region.
  std::int64_t index_on(int walk, std::int64_t low, std::int64_t high) {
    return kRegion + walk + 8 * pick(low / 8, high / 8);
  }

  void note(const std::string& what) { trail_ += what + "\n"; }

  // Sets `thread`'s state file by hand to walk `walk` (begin = current, or
  // `begin` when given).
  void set_range(Thread& thread, int walk, std::optional<std::int64_t> begin) {
    const std::int64_t current = index_on(walk, 0, kWidth - 8);
    const std::int64_t end = std::min(current + 8 * pick(1, kWidth / 8), kRegion + kWidth);
    set_state(thread, begin.value_or(current), current, end);
  }
  void set_state(Thread& thread, std::int64_t begin, std::int64_t current, std::int64_t end) {
    observe(thread);
    dir_.write(state_name(thread.index), state_text(begin, current, end));
    thread.begin = begin;
    thread.end = end;
    thread.walk_from = current;
    note("thread " + std::to_string(thread.index) + " set to " + std::to_string(begin) + " " +
         std::to_string(current) + " " + std::to_string(end));
  }

  // What the state file shows the thread reached on the walk it is on.
  void observe(Thread& thread) {
    const std::optional<std::vector<std::int64_t>> state =
        numbers_of(dir_.read(state_name(thread.index)));
    if (!state) return;
    const std::int64_t position = (*state)[1];
    if (position > thread.walk_from && (position - thread.walk_from) % 8 == 0) {
      thread.owed.push_back({thread.walk_from, std::min(position, thread.end)});
    }
  }

  // A run of the program's that said "records missing ... going back to Q"
  // for a thread goes on from Q, with the range its state file now names.
  void follow_go_backs(const std::string& err) {
    for (Thread& thread : threads_) {
      const std::string head = "painter: " + results_name(thread.index) + ": records missing";
      const size_t at = err.find(head);
      if (at == std::string::npos) continue;
      const size_t q = err.find("going back to ", at);
      ASSERT_NE(q, std::string::npos) << err;
      thread.walk_from = std::stoll(err.substr(q + 14));
      if (const auto state = numbers_of(dir_.read(state_name(thread.index)))) {
        thread.begin = (*state)[0];
        thread.end = (*state)[2] == 0 ? kCombinations : (*state)[2];
      }
    }
  }

  // The threads whose records --check finds missing; a problem of any other
  // kind fails.
  std::set<std::string> check() {
    const ProgramRun audit = run_painter(dir_.path(), {"--check"});
    std::set<std::string> missing;
    for (const std::string& line : lines_of(audit.out)) {
      if (line.starts_with("thread ") || line.starts_with("note: ") ||
          line.starts_with("complete:") || line.starts_with("in progress:") ||
          line.starts_with("PROBLEMS:")) {
        continue;
      }
      const std::string file = line.substr(0, line.find(':'));
      if (line.find(": no record of valid painting ") != std::string::npos ||
          line.find(" more problems not shown") != std::string::npos) {
        missing.insert(file);
        continue;
      }
      ADD_FAILURE() << "a problem that no start mends: " << line << "\n" << trail_;
    }
    EXPECT_TRUE(audit.exit_code == 0 || (audit.exit_code == 1 && !missing.empty()))
        << "exit " << audit.exit_code << " (signal " << audit.killed_by << ")\n"
        << audit.out << audit.err << trail_;
    return missing;
  }

  // A whole run: each thread says "records missing" exactly when the audit
  // before it found its records missing.
  ProgramRun full_run(const std::set<std::string>& missing) {
    const ProgramRun run = run_painter(dir_.path());
    for (const Thread& thread : threads_) {
      const bool said = run.err.find("painter: " + results_name(thread.index) +
                                     ": records missing") != std::string::npos;
      const bool found = missing.contains(results_name(thread.index));
      EXPECT_EQ(said, found) << "thread " << thread.index << "\n" << run.err << trail_;
    }
    follow_go_backs(run.err);
    for (Thread& thread : threads_) {
      if (dir_.read(results_name(thread.index)).ends_with(kClosing)) {
        observe(thread);
        if (thread.walk_from < thread.end) thread.owed.push_back({thread.walk_from, thread.end});
      } else {
        observe(thread);
      }
    }
    return run;
  }

  // A run stopped after a random moment, by kill -9 or a signal.
  void stopped_run() {
    const std::filesystem::path err = dir_ / "err.txt";
    const pid_t pid = start_painter(dir_.path(), "/dev/null", err.string());
    usleep(static_cast<useconds_t>(pick(0, 120000)));
    const int signal =
        std::vector<int>{SIGKILL, SIGKILL, SIGINT, SIGTERM}[static_cast<size_t>(pick(0, 3))];
    kill(pid, signal);
    wait_painter(pid);
    note("run stopped by signal " + std::to_string(signal));
    const std::string text = dir_.read("err.txt");
    std::filesystem::remove(err);
    follow_go_backs(text);
    for (Thread& thread : threads_) observe(thread);
  }

  // Damage takes evidence away: what the thread walked before the walk it
  // is on is owed only as far as its log still shows it walked (the last
  // block on that walk's save points); what a closing line alone showed,
  // or a log no longer shows, nothing in the folder can tell.
  void forget_unshown(Thread& thread) {
    const std::vector<std::int64_t> positions =
        history_positions(dir_.read(history_name(thread.index)));
    for (Stretch& stretch : thread.owed) {
      if (stretch.from == thread.walk_from) continue;
      std::int64_t shown = stretch.from;
      for (const std::int64_t position : positions) {
        if (position > shown && position <= stretch.to &&
            (position - stretch.from) % kSaveDistance == 0) {
          shown = position;
        }
      }
      stretch.to = shown;
    }
  }

  void damage(Thread& thread) {
    damage_files(thread);
    forget_unshown(thread);
  }

  void damage_files(const Thread& thread) {
    const std::string results = results_name(thread.index);
    const std::string log = history_name(thread.index);
    const auto cut = [&](const std::string& name) {
      const std::string text = dir_.read(name);
      if (text.empty()) return;
      dir_.write(
          name,
          text.substr(0, static_cast<size_t>(pick(0, static_cast<std::int64_t>(text.size())))));
      note("cut " + name);
    };
    switch (pick(0, 6)) {
      case 0:
        std::filesystem::remove(dir_ / log);
        note("deleted " + log);
        break;
      case 1:
        cut(log);
        break;
      case 2: {
        // At a block's end.
        const std::string text = dir_.read(log);
        const std::vector<std::int64_t> positions = history_positions(text);
        if (positions.empty()) break;
        size_t at = 0;
        for (std::int64_t keep = pick(0, static_cast<std::int64_t>(positions.size())); keep > 0;
             --keep) {
          at = text.find('\n', text.find("end interval pos\n", at) + 17) + 1;
        }
        dir_.write(log, text.substr(0, at));
        note("cut " + log + " at a block");
        break;
      }
      case 3:
        cut(results);
        break;
      case 4:
        std::filesystem::remove(dir_ / results);
        note("deleted " + results);
        break;
      default: {
        // Stale copies of either or both.
        const auto copy = copies_.find(thread.index);
        if (copy == copies_.end()) break;
        const std::int64_t which = pick(0, 2);
        if (which != 1) dir_.write(results, copy->second.first);
        if (which != 0) dir_.write(log, copy->second.second);
        note("stale copy put back (" + std::to_string(which) + ") of thread " +
             std::to_string(thread.index));
        break;
      }
    }
  }

  void hand_start(Thread& thread) {
    const auto state = numbers_of(dir_.read(state_name(thread.index)));
    const std::int64_t position = state ? (*state)[1] : thread.walk_from;
    const int walk = static_cast<int>(((position % 8) + 8) % 8);
    switch (pick(0, 4)) {
      case 0: {  // ahead, on the same walk
        const std::int64_t current = position + 8 * pick(1, kWidth / 64);
        set_state(thread, current, current, thread.end);
        break;
      }
      case 1: {  // back
        const std::int64_t current = std::max(position - 8 * pick(1, kWidth / 16), kRegion + walk);
        set_state(thread, current, current, thread.end);
        break;
      }
      case 2:  // another walk
        set_range(thread, thread.walks[0] == walk ? thread.walks[1] : thread.walks[0],
                  std::nullopt);
        break;
      case 3: {  // a position the log holds
        const std::string log = dir_.read(history_name(thread.index));
        const std::vector<std::int64_t> positions = history_positions(log);
        if (positions.empty()) break;
        const size_t at =
            static_cast<size_t>(pick(0, static_cast<std::int64_t>(positions.size()) - 1));
        size_t block = 0;
        for (size_t i = 0; i < at; ++i) block = log.find("=====cutline", block + 1);
        std::istringstream lines(log.substr(block));
        std::string skip;
        std::int64_t begin = 0;
        std::int64_t current = 0;
        std::int64_t end = 0;
        std::getline(lines, skip);
        std::getline(lines, skip);
        lines >> begin >> skip >> skip >> current >> skip >> skip >> skip >> end;
        if (!lines) break;
        set_state(thread, begin, current, end);
        break;
      }
      default: {  // a new end
        const std::int64_t end =
            std::min(std::max(position + 8 * pick(-kWidth / 32, kWidth / 32), kRegion),
                     kRegion + kWidth + walk);
        set_state(thread, thread.begin, position, end);
        break;
      }
    }
  }

  void act() {
    const std::set<std::string> missing = check();
    if (testing::Test::HasFailure()) return;
    Thread& thread = threads_[static_cast<size_t>(pick(0, 1))];
    switch (pick(0, 9)) {
      case 0:
      case 1:
        note("full run");
        full_run(missing);
        break;
      case 2:
      case 3:
      case 4:
        stopped_run();
        break;
      case 5:
        copies_[thread.index] = {dir_.read(results_name(thread.index)),
                                 dir_.read(history_name(thread.index))};
        note("copied thread " + std::to_string(thread.index));
        break;
      case 6:
      case 7:
        damage(thread);
        break;
      default:
        hand_start(thread);
        break;
    }
  }

  void finish() {
    note("to the end");
    for (int round = 0; round < 8; ++round) {
      const std::set<std::string> missing = check();
      const ProgramRun run = full_run(missing);
      if (run.exit_code == 0 && missing.empty()) break;
    }
    const ProgramRun audit = run_painter(dir_.path(), {"--check"});
    EXPECT_EQ(audit.exit_code, 0) << audit.out << trail_;
    EXPECT_NE(audit.out.find("\ncomplete: "), std::string::npos) << audit.out << trail_;
    for (const Thread& thread : threads_) {
      const std::vector<std::int64_t> records =
          recorded_indices(dir_.read(results_name(thread.index)));
      const std::set<std::int64_t> recorded(records.begin(), records.end());
      size_t lost = 0;
      for (const Stretch& stretch : thread.owed) {
        for (const std::int64_t index : valid_in_share(stretch.from, stretch.to)) {
          if (!recorded.contains(index)) ++lost;
        }
      }
      EXPECT_EQ(lost, 0u) << "thread " << thread.index << " lost records\n" << trail_;
    }
  }

  TempDir dir_;
  std::mt19937_64 random_;
  std::vector<Thread> threads_;
  std::map<int, std::pair<std::string, std::string>> copies_;
  std::string trail_;
};

TEST(OwedLedger, NothingOwedIsLostAndTheAuditAgreesWithTheStart) {
  const std::uint64_t first = setting("PAINTER_LEDGER_SEED", 1);
  const std::uint64_t sequences = setting("PAINTER_LEDGER_SEQUENCES", 2);
  const std::uint64_t steps = setting("PAINTER_LEDGER_STEPS", 24);
  for (std::uint64_t seed = first; seed < first + sequences && !HasFailure(); ++seed) {
    SCOPED_TRACE("PAINTER_LEDGER_SEED=" + std::to_string(seed));
    Sequence sequence(seed);
    sequence.run(steps);
  }
}

}  // namespace
