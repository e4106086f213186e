#pragma once
// What the calculator's files and console must hold, worked out here from
// the graph and the file formats: the end-to-end tests compare the real run's
// files with these. The texts, the records and the positions are worked out
// apart from the program's code, but one thing is not: valid_between finds
// the valid paintings with the program's own ValidSearch, checking only that
// each one it finds is valid (is_valid_painting), not that it missed none.
// The search's own tests hold its total against the known count and its
// lists against the literal tally (valid_search_test.cpp,
// share_paintings_test.cpp).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace e2e {

constexpr std::int64_t kCombinations = 101559956668416;  // 6^18
constexpr std::int64_t kThreads = 8;
constexpr std::uint64_t kSaveEvery = 3200000;  // iterations between two saves
// Indices between two saves of one thread.
constexpr std::int64_t kSaveDistance = kThreads * static_cast<std::int64_t>(kSaveEvery);

// The busy thread of the end-to-end tests (the others idle, see
// write_idle_states) and its range: 10^12 indices, hundreds of valid
// paintings, about 39,000 progress lines (3 MB of console) and as many saves,
// enough for several writes of each file.
constexpr int kBusyThread = 3;
constexpr std::int64_t kBusyBegin = 32000000000003;
constexpr std::int64_t kBusyEnd = kBusyBegin + 1000000000000;

extern const std::string kNotFound;
extern const std::string kClosing;

// The symbol of each link for index >= 0: its base-6 digits, least
// significant first (the paintings repeat with period 6^18).
std::array<int, 18> symbols_of(std::int64_t index);
// No node has two links with the same symbol.
bool is_valid_painting(std::int64_t index);

// The record of a valid painting as written, with its leading newline.
std::string record_line(std::int32_t number, std::int64_t index);
std::string error_line(std::int32_t number);
// True when `line` (without its leading newline) is one whole record; gives
// its number and the index its symbols spell.
bool parse_record(std::string_view line, std::int32_t* number, std::int64_t* index);
// True when `text` could be the beginning of a record line.
bool is_record_prefix(std::string_view text);

// Every valid index in [first, end), ascending, as the program's ValidSearch
// finds them (see above).
std::vector<std::int64_t> valid_between(std::int64_t first, std::int64_t end);
// The valid indices among first, first + 8, ... below end, ascending.
std::vector<std::int64_t> valid_in_share(std::int64_t first, std::int64_t end);
// How many of current, current + 8, ... lie below end.
std::uint64_t iterations(std::int64_t current, std::int64_t end);
std::int64_t index_at(std::int64_t current, std::uint64_t iteration);
// A stored end of 0 stands for every combination.
std::int64_t effective_end(std::int64_t end);
// The position of the last save of a run from `current` (which must check
// at least one index).
std::int64_t last_save_point(std::int64_t current, std::int64_t end);

std::string state_text(std::int64_t begin, std::int64_t current, std::int64_t end);
std::string history_block(int thread, std::int64_t begin, std::int64_t current, std::int64_t end);
// The blocks of thread `thread` at each of `positions`, one after another.
std::string history_blocks(int thread, std::int64_t begin,
                           std::initializer_list<std::int64_t> positions, std::int64_t end);
std::string results_header(int thread, std::int64_t begin, std::int64_t current, std::int64_t end);
// The results text of thread `thread` running alone from `current`: the check
// at iteration n of the run carries the number n + 1 (wrapping at 2^31).
// `valid` lists the valid indices of the share, ascending.
std::string solo_results(int thread, std::int64_t begin, std::int64_t current, std::int64_t end,
                         const std::vector<std::int64_t>& valid);
// The history blocks of that run: one per kSaveEvery iterations.
std::string solo_history(int thread, std::int64_t begin, std::int64_t current, std::int64_t end);
std::string progress_line(std::int64_t index, std::int64_t begin, std::int64_t end);
// The console lines of one thread, in its own order.
std::vector<std::string> solo_console(int thread, std::int64_t begin, std::int64_t current,
                                      std::int64_t end);
std::vector<std::string> idle_console(int thread);
std::string idle_results(int thread);

std::string results_name(int thread);
std::string state_name(int thread);
std::string history_name(int thread);

// Gives every thread not in `busy` the state "1 1 1", which makes it write its
// header and closing line and nothing else.
void write_idle_states(const TempDir& dir, const std::set<int>& busy);
// The files the idle threads (all but `busy`) leave behind.
std::map<std::string, std::string> idle_files(const std::set<int>& busy);
// Everything in the folder: a regular file's content, "<directory>",
// "-> target" for a symbolic link or "<not a regular file>".
std::map<std::string, std::string> folder_files(const TempDir& dir);

// Compares two texts, reporting the first difference instead of megabytes.
void expect_same_text(const std::string& actual, const std::string& expected,
                      const std::string& what);
void expect_folder(const TempDir& dir, const std::map<std::string, std::string>& expected);
// The banner, each thread's lines in its own order (interleaved in any way),
// then the closing lines; without them when the run did not end (`ended`
// false: stopped on a signal).
void expect_console(const std::string& out, std::vector<std::vector<std::string>> threads,
                    bool ended = true);
std::vector<std::vector<std::string>> idle_consoles_but(int thread, std::vector<std::string> busy);
// Runs thread `thread` alone (the others idle) from the state file text
// `state` and checks the whole folder and console against that run.
void expect_solo_run(int thread, const std::string& state, std::int64_t begin, std::int64_t current,
                     std::int64_t end, const std::vector<std::int64_t>& valid);

}  // namespace e2e
