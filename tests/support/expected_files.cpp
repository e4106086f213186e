#include "support/expected_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "enumerate/valid_search.h"
#include "model/painter.h"
#include "support/run_program.h"
#include "support/text_lines.h"

namespace e2e {

namespace {

constexpr int kLinks = 18;
const char* const kLinkNames[kLinks] = {"XA", "XB", "XC", "XD", "AB", "BC", "CD", "DA", "AZ",
                                        "BZ", "CZ", "DZ", "XO", "BO", "AO", "DO", "CO", "ZO"};
constexpr std::string_view kSymbols = "MVNTFU";
// The links that meet at each node (-1: none).
// clang-format off
constexpr int kNodeLinks[7][6] = {
    {0, 1, 2, 3, 12, -1},     // X
    {0, 4, 7, 8, 14, -1},     // A
    {1, 4, 5, 9, 13, -1},     // B
    {2, 5, 6, 10, 16, -1},    // C
    {3, 6, 7, 11, 15, -1},    // D
    {8, 9, 10, 11, 17, -1},   // Z
    {12, 13, 14, 15, 16, 17}  // O
};
// clang-format on

// "NOT ALL SYMBOLS USED |name XA a = ? | ... name ZO a = ? | " with '?' where
// a symbol goes: every valid painting's record has exactly this layout.
std::string record_body_template() {
  std::string body = "NOT ALL SYMBOLS USED |";
  for (const char* name : kLinkNames) body += std::string("name ") + name + " a = ? | ";
  return body;
}

const std::string& body_template() {
  static const std::string text = record_body_template();
  return text;
}

// Checks `text` against ") " + the body template. 1: whole, 0: a proper
// prefix, -1: neither. On a whole match `digits` gets the links' symbols.
int match_body(std::string_view text, std::array<int, kLinks>* digits) {
  const std::string shape = ") " + body_template();
  if (text.size() > shape.size()) return -1;
  int link = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (shape[at] != '?') {
      if (text[at] != shape[at]) return -1;
      continue;
    }
    const size_t symbol = kSymbols.find(text[at]);
    if (symbol == std::string_view::npos) return -1;
    (*digits)[static_cast<size_t>(link++)] = static_cast<int>(symbol);
  }
  return text.size() == shape.size() ? 1 : 0;
}

}  // namespace

// The symbol of each link for index >= 0: its base-6 digits, least
// significant first (the paintings repeat with period 6^18).
std::array<int, 18> symbols_of(std::int64_t index) {
  std::array<int, kLinks> digits{};
  index %= kCombinations;
  for (int& digit : digits) {
    digit = static_cast<int>(index % 6);
    index /= 6;
  }
  return digits;
}

// Checked here from the graph, independently of the program: no node has
// two links with the same symbol.
bool is_valid_painting(std::int64_t index) {
  if (index < 0) return false;
  const std::array<int, kLinks> digits = symbols_of(index);
  for (const auto& node : kNodeLinks) {
    unsigned used = 0;
    for (int link : node) {
      if (link < 0) break;
      const unsigned symbol = 1u << digits[static_cast<size_t>(link)];
      if ((used & symbol) != 0) return false;
      used |= symbol;
    }
  }
  return true;
}

// The record of a valid painting as written, with its leading newline.
std::string record_line(std::int32_t number, std::int64_t index) {
  std::string line = "\n" + std::to_string(number) + ") NOT ALL SYMBOLS USED |";
  const std::array<int, kLinks> digits = symbols_of(index);
  for (int i = 0; i < kLinks; ++i) {
    line += std::string("name ") + kLinkNames[i] +
            " a = " + kSymbols[static_cast<size_t>(digits[static_cast<size_t>(i)])] + " | ";
  }
  return line;
}

std::string error_line(std::int32_t number) {
  return "\ncombination " + std::to_string(number) + ") error not attributed link found\n";
}

// True when `line` (without its leading newline) is one whole record; gives
// its number and the index its symbols spell.
bool parse_record(std::string_view line, std::int32_t* number, std::int64_t* index) {
  const size_t close = line.find(')');
  if (close == std::string_view::npos) return false;
  const char* first = line.data();
  const auto [end, status] = std::from_chars(first, first + close, *number);
  if (status != std::errc() || end != first + close) return false;
  std::array<int, kLinks> digits{};
  if (match_body(line.substr(close), &digits) != 1) return false;
  *index = 0;
  for (int i = kLinks - 1; i >= 0; --i) *index = *index * 6 + digits[static_cast<size_t>(i)];
  return true;
}

// True when `text` could be the beginning of a record line.
bool is_record_prefix(std::string_view text) {
  size_t at = text.starts_with('-') ? 1 : 0;
  const size_t digits_at = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == text.size()) return true;
  if (at == digits_at) return false;
  std::array<int, kLinks> digits{};
  return match_body(text.substr(at), &digits) >= 0;
}

// Every valid index in [first, end), ascending.
std::vector<std::int64_t> valid_between(std::int64_t first, std::int64_t end) {
  cPainter painter;
  painter.init_graph();
  ValidSearch search(painter);
  std::vector<std::int64_t> found;
  std::int64_t from = std::max<std::int64_t>(first, 0);
  while (from < end) {
    const std::optional<std::int64_t> valid = search.next_valid(from);
    if (!valid || *valid >= end) break;
    EXPECT_TRUE(is_valid_painting(*valid)) << *valid;
    found.push_back(*valid);
    if (*valid == std::numeric_limits<std::int64_t>::max()) break;
    from = *valid + 1;
  }
  return found;
}

// The valid indices among first, first + 8, ... below end, ascending.
std::vector<std::int64_t> valid_in_share(std::int64_t first, std::int64_t end) {
  std::vector<std::int64_t> share;
  for (std::int64_t index : valid_between(first, end)) {
    if ((static_cast<std::uint64_t>(index) - static_cast<std::uint64_t>(first)) % kThreads == 0) {
      share.push_back(index);
    }
  }
  return share;
}

// How many of current, current + 8, ... lie below end.
std::uint64_t iterations(std::int64_t current, std::int64_t end) {
  if (current >= end) return 0;
  return (static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(current) + kThreads - 1) /
         kThreads;
}

std::int64_t index_at(std::int64_t current, std::uint64_t iteration) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(current) + iteration * kThreads);
}

// A stored end of 0 stands for every combination.
std::int64_t effective_end(std::int64_t end) { return end == 0 ? kCombinations : end; }

// The position of the last save of a run from `current` (which must check
// at least one index).
std::int64_t last_save_point(std::int64_t current, std::int64_t end) {
  const std::uint64_t n = iterations(current, effective_end(end));
  return index_at(current, (n - 1) / kSaveEvery * kSaveEvery);
}

std::string state_text(std::int64_t begin, std::int64_t current, std::int64_t end) {
  return std::to_string(begin) + "\n" + std::to_string(current) + "\n" + std::to_string(end) + "\n";
}

std::string history_block(int thread, std::int64_t begin, std::int64_t current, std::int64_t end) {
  return "=====cutline========== thread #" + std::to_string(thread) +
         "======cutline========\nbegin interval position\n" + std::to_string(begin) +
         "\ncurrent pos\n" + std::to_string(current) + "\nend interval pos\n" +
         std::to_string(end) + "\n";
}

std::string history_blocks(int thread, std::int64_t begin,
                           std::initializer_list<std::int64_t> positions, std::int64_t end) {
  std::string text;
  for (std::int64_t position : positions) text += history_block(thread, begin, position, end);
  return text;
}

const std::string kNotFound =
    " number of steps of calculation in ini file not found. All interval used \n";
const std::string kClosing = "\ncalculate_mthrded() ended \n";

std::string results_header(int thread, std::int64_t begin, std::int64_t current, std::int64_t end) {
  return "\nbegin painting cGrawitaHedra graph \npreparing 8 threads \ntread " +
         std::to_string(thread + 1) + " started\n" + (end == 0 ? kNotFound : "") +
         "begin/currpos " + std::to_string(begin) + " / " + std::to_string(current) +
         " number of steps of calculation = " + std::to_string(effective_end(end)) + "\n";
}

// The results text of thread `thread` running alone from `current`: the check
// at iteration n of the run carries the number n + 1 (wrapping at 2^31).
// `valid` lists the valid indices of the share, ascending.
std::string solo_results(int thread, std::int64_t begin, std::int64_t current, std::int64_t end,
                         const std::vector<std::int64_t>& valid) {
  std::string text = results_header(thread, begin, current, end);
  const std::uint64_t n = iterations(current, effective_end(end));
  auto number = [current](std::int64_t index) {
    const std::uint64_t iteration =
        (static_cast<std::uint64_t>(index) - static_cast<std::uint64_t>(current)) / kThreads;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(iteration + 1));
  };
  for (std::uint64_t i = 0; i < n && index_at(current, i) < 0; ++i) {
    text += error_line(number(index_at(current, i)));
  }
  for (std::int64_t index : valid) text += record_line(number(index), index);
  return text + kClosing;
}

// The history blocks of that run: one per kSaveEvery iterations.
std::string solo_history(int thread, std::int64_t begin, std::int64_t current, std::int64_t end) {
  std::string text;
  const std::uint64_t n = iterations(current, effective_end(end));
  for (std::uint64_t i = 0; i < n; i += kSaveEvery) {
    text += history_block(thread, begin, index_at(current, i), effective_end(end));
  }
  return text;
}

std::string progress_line(std::int64_t index, std::int64_t begin, std::int64_t end) {
  // The share of begin .. end passed, in percent. The differences are taken
  // exactly (a long double holds any difference of two 64-bit integers) and
  // only then rounded to doubles.
  const double passed =
      static_cast<double>(static_cast<long double>(index) - static_cast<long double>(begin));
  const double span =
      static_cast<double>(static_cast<long double>(end) - static_cast<long double>(begin));
  const double figure = end > begin ? 100.0 * passed / span : 0.0;
  std::ostringstream line;
  line << "calculation  step  #" << index << " passed.. it is " << figure << " percent of work..";
  return line.str();
}

// The console lines of one thread, in its own order.
std::vector<std::string> solo_console(int thread, std::int64_t begin, std::int64_t current,
                                      std::int64_t end) {
  std::vector<std::string> lines = {"tread " + std::to_string(thread + 1) + " started"};
  if (end == 0) lines.push_back(kNotFound.substr(0, kNotFound.size() - 1));
  const std::int64_t steps = effective_end(end);
  lines.push_back(" number of steps of calculation = " + std::to_string(steps));
  const std::uint64_t n = iterations(current, steps);
  for (std::uint64_t i = 0; i < n; i += kSaveEvery) {
    lines.push_back(progress_line(index_at(current, i), begin, steps));
  }
  return lines;
}

std::vector<std::string> idle_console(int thread) { return solo_console(thread, 1, 1, 1); }

std::string idle_results(int thread) { return results_header(thread, 1, 1, 1) + kClosing; }

std::string results_name(int thread) { return "results" + std::to_string(thread + 1) + ".txt"; }
std::string state_name(int thread) { return "current" + std::to_string(thread) + ".ini"; }
std::string history_name(int thread) { return "log_ini" + std::to_string(thread) + ".txt"; }

// Gives every thread not in `busy` the state "1 1 1", which makes it write its
// header and closing line and nothing else.
void write_idle_states(const TempDir& dir, const std::set<int>& busy) {
  for (int thread = 0; thread < kThreads; ++thread) {
    if (!busy.contains(thread)) dir.write(state_name(thread), "1 1 1");
  }
}

// The files the idle threads (all but `busy`) leave behind.
std::map<std::string, std::string> idle_files(const std::set<int>& busy) {
  std::map<std::string, std::string> files;
  for (int thread = 0; thread < kThreads; ++thread) {
    if (busy.contains(thread)) continue;
    files[state_name(thread)] = "1 1 1";
    files[results_name(thread)] = idle_results(thread);
  }
  return files;
}

// Everything in the folder: a regular file's content, "<directory>",
// "-> target" for a symbolic link or "<not a regular file>".
std::map<std::string, std::string> folder_files(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      files[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      files[name] = "<directory>";
    } else if (!entry.is_regular_file()) {
      files[name] = "<not a regular file>";  // a FIFO, say: never opened here
    } else {
      files[name] = dir.read(name);
    }
  }
  return files;
}

// Compares two texts, reporting the first difference instead of megabytes.
void expect_same_text(const std::string& actual, const std::string& expected,
                      const std::string& what) {
  if (actual == expected) return;
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t from = at > 80 ? at - 80 : 0;
  ADD_FAILURE() << what << " differs at byte " << at << " (sizes " << actual.size() << " and "
                << expected.size() << ")\n  actual:   ..." << actual.substr(from, 200)
                << "\n  expected: ..." << expected.substr(from, 200);
}

void expect_folder(const TempDir& dir, const std::map<std::string, std::string>& expected) {
  const std::map<std::string, std::string> actual = folder_files(dir);
  std::vector<std::string> actual_names, expected_names;
  for (const auto& [name, content] : actual) actual_names.push_back(name);
  for (const auto& [name, content] : expected) expected_names.push_back(name);
  EXPECT_EQ(actual_names, expected_names);
  for (const auto& [name, content] : expected) {
    auto found = actual.find(name);
    if (found != actual.end()) expect_same_text(found->second, content, name);
  }
}

// Standard output must be the banner, then the threads' lines (each thread's
// in its own order, the threads' interleaved in any way), then the closing
// lines. Threads with equal lines have equal sequences here, so matching each
// line to the first thread that expects it next loses no interleaving.
void expect_console(const std::string& out, std::vector<std::vector<std::string>> threads,
                    bool ended) {
  ASSERT_TRUE(out.ends_with('\n')) << out;
  const std::vector<std::string> lines = lines_of(out);
  const std::vector<std::string> head = {"", "begin painting cGrawitaHedra graph ", "",
                                         "preparing 8 threads "};
  std::vector<std::string> tail = {"", "calculate_mthrded() ended ", "calculation done!",
                                   " Have a nice day!"};
  if (!ended) tail.clear();
  ASSERT_GE(lines.size(), head.size() + tail.size()) << out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), head);
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(tail.size()), lines.end()),
      tail);
  std::vector<size_t> next(threads.size(), 0);
  for (size_t i = 4; i + tail.size() < lines.size(); ++i) {
    size_t thread = 0;
    while (thread < threads.size() &&
           (next[thread] == threads[thread].size() || threads[thread][next[thread]] != lines[i])) {
      ++thread;
    }
    ASSERT_LT(thread, threads.size()) << "unexpected console line " << i << ": " << lines[i];
    ++next[thread];
  }
  for (size_t thread = 0; thread < threads.size(); ++thread) {
    EXPECT_EQ(next[thread], threads[thread].size())
        << "console lines missing for thread " << thread;
  }
}

std::vector<std::vector<std::string>> idle_consoles_but(int thread, std::vector<std::string> busy) {
  std::vector<std::vector<std::string>> consoles;
  for (int other = 0; other < kThreads; ++other) {
    consoles.push_back(other == thread ? busy : idle_console(other));
  }
  return consoles;
}

// Runs thread `thread` alone (the others idle) from the state file text
// `state` and checks the whole folder and console against that run.
void expect_solo_run(int thread, const std::string& state, std::int64_t begin, std::int64_t current,
                     std::int64_t end, const std::vector<std::int64_t>& valid) {
  TempDir dir;
  write_idle_states(dir, {thread});
  dir.write(state_name(thread), state);
  const ProgramRun run = run_painter(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::map<std::string, std::string> expected = idle_files({thread});
  expected[results_name(thread)] = solo_results(thread, begin, current, end, valid);
  if (iterations(current, effective_end(end)) == 0) {
    expected[state_name(thread)] = state;
  } else {
    expected[history_name(thread)] = solo_history(thread, begin, current, end);
    expected[state_name(thread)] =
        state_text(begin, last_save_point(current, end), effective_end(end));
  }
  expect_folder(dir, expected);
  expect_console(run.out, idle_consoles_but(thread, solo_console(thread, begin, current, end)));
}

}  // namespace e2e
