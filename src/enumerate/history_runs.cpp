// Reading a log's runs backwards: the last block whole before a point, then
// how far its run reaches back, found by probing where its earlier blocks
// must lie; a run interrupted by lines that are no blocks of the thread is
// joined again.
#include "enumerate/history_runs.h"

#include <sys/types.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "enumerate/combination_index.h"
#include "enumerate/stop_request.h"
#include "text/decimal_text.h"
#include "text/history_block.h"

bool LoggedRun::holds(std::int64_t position, std::int64_t step) const {
  return position >= first && position <= last && on_walk(position, first, step);
}

namespace {

// How far back a search for the last block before a point reads at a time.
constexpr size_t kBackwardRead = 4096;

struct PlacedBlock {
  HistoryBlockFields fields;
  off_t offset = 0;
};

class RunReader {
 public:
  RunReader(const ReadAt& read_at, int a, std::int64_t step)
      : read_at_(read_at), a_(a), step_(step) {}

  // The last whole block that ends at or before `before`; nullopt when there
  // is none (or a read failed).
  std::optional<PlacedBlock> last_block_before(off_t before);
  // The run's block `back` save points before `block`, if it lies where an
  // unbroken run puts it.
  bool reaches_back(const PlacedBlock& block, std::uint64_t back, PlacedBlock& earlier);

 private:
  std::optional<HistoryBlockFields> block_at(off_t offset, size_t most);

  const ReadAt& read_at_;
  const int a_;
  const std::int64_t step_;
  std::string text_;
};

std::optional<HistoryBlockFields> RunReader::block_at(off_t offset, size_t most) {
  text_.resize(most);
  if (!read_at_(offset, most, text_.data())) return std::nullopt;
  return parse_history_block(text_, a_);
}

std::optional<PlacedBlock> RunReader::last_block_before(off_t before) {
  // Blocks start with the only line of theirs that begins with '='.
  std::string window;
  off_t window_at = before;
  while (window_at > 0) {
    const off_t from = window_at > static_cast<off_t>(kBackwardRead)
                           ? window_at - static_cast<off_t>(kBackwardRead)
                           : 0;
    std::string more(static_cast<size_t>(window_at - from), '\0');
    if (!read_at_(from, more.size(), more.data())) return std::nullopt;
    window.insert(0, more);
    window_at = from;
    // Candidates from the end backwards; a block ends at or before `before`.
    for (size_t at = window.size(); at-- > 0;) {
      if (window[at] != '=' || (at > 0 && window[at - 1] != '\n') || (at == 0 && window_at != 0)) {
        continue;
      }
      const std::string_view rest = std::string_view(window).substr(at);
      if (const std::optional<HistoryBlockFields> block = parse_history_block(rest, a_)) {
        return PlacedBlock{*block, window_at + static_cast<off_t>(at)};
      }
    }
    // Keep what may hold the start of a block cut by the window's edge.
    if (window.size() > kLongestHistoryBlock * 2) window.resize(kLongestHistoryBlock * 2);
  }
  return std::nullopt;
}

bool RunReader::reaches_back(const PlacedBlock& block, std::uint64_t back, PlacedBlock& earlier) {
  const HistoryBlockFields& fields = block.fields;
  const std::uint64_t span = back * static_cast<std::uint64_t>(step_);
  if (back == 0 || span / back != static_cast<std::uint64_t>(step_)) return false;
  const std::int64_t position =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(fields.position) - span);
  if (position >= fields.position) return false;  // wrapped below the 64-bit range
  // Every block but its position is as long as the last one.
  const std::uint64_t fixed = history_block_length(a_, fields.begin, 0, fields.end) - 1;
  const std::uint64_t bytes = back * fixed + decimal_lengths(position, step_, back);
  if (bytes > static_cast<std::uint64_t>(block.offset)) return false;
  const off_t offset = block.offset - static_cast<off_t>(bytes);
  const size_t length = history_block_length(a_, fields.begin, position, fields.end);
  const std::optional<HistoryBlockFields> found = block_at(offset, length);
  if (!found || found->position != position || found->begin != fields.begin ||
      found->end != fields.end) {
    return false;
  }
  earlier = PlacedBlock{*found, offset};
  return true;
}

// `later` goes on with `run`: the same begin and end, on its save points,
// past its last.
bool goes_on(const LoggedRun& run, const LoggedRun& later, std::int64_t step) {
  return later.begin == run.begin && later.end == run.end && later.first > run.last &&
         on_walk(later.first, run.first, step);
}

}  // namespace

std::optional<std::vector<LoggedRun>> read_history_runs(off_t length, const ReadAt& read_at, int a,
                                                        std::int64_t step) {
  std::vector<LoggedRun> runs;
  bool failed = false;
  const ReadAt checked = [&](off_t offset, size_t count, char* out) {
    failed = failed || !read_at(offset, count, out);
    return !failed;
  };
  RunReader reader(checked, a, step);
  for (off_t before = length; before > 0;) {
    // A log of a great many runs takes a while: a stop asked for ends it.
    if (stop_requested() != 0) return std::nullopt;
    const std::optional<PlacedBlock> last = reader.last_block_before(before);
    if (failed) return std::nullopt;
    if (!last) break;
    // The run reaches back `reached` save points; doubling, then halving.
    PlacedBlock first = *last;
    std::uint64_t reached = 0;
    std::uint64_t missed = 0;  // 0: none missed yet
    for (std::uint64_t back = 1; missed == 0;) {
      PlacedBlock earlier;
      if (reader.reaches_back(*last, back, earlier)) {
        reached = back;
        first = earlier;
        if (back > (std::numeric_limits<std::uint64_t>::max() >> 1)) break;
        back *= 2;
      } else {
        missed = back;
      }
      if (failed) return std::nullopt;
    }
    while (missed > reached + 1) {
      const std::uint64_t middle = reached + (missed - reached) / 2;
      PlacedBlock earlier;
      if (reader.reaches_back(*last, middle, earlier)) {
        reached = middle;
        first = earlier;
      } else {
        missed = middle;
      }
      if (failed) return std::nullopt;
    }
    LoggedRun run{first.fields.position, last->fields.position, last->fields.begin,
                  last->fields.end, first.offset};
    // Lines that are no block of the thread (damage, notes) between this run
    // and the later one it goes on with do not part them.
    const off_t run_end = last->offset + static_cast<off_t>(last->fields.length);
    if (!runs.empty() && run_end < runs.back().offset && goes_on(run, runs.back(), step)) {
      runs.back().first = run.first;
      runs.back().offset = run.offset;
    } else {
      runs.push_back(run);
    }
    before = first.offset;
  }
  std::reverse(runs.begin(), runs.end());
  return runs;
}

std::optional<std::vector<LoggedRun>> read_history_runs(AppendFile& log, int a, std::int64_t step) {
  if (!log.is_open()) return std::vector<LoggedRun>{};
  const off_t length = log.length();
  if (length < 0) return std::nullopt;
  return read_history_runs(
      length,
      [&log](off_t offset, size_t count, char* out) { return log.read_at(offset, count, out); }, a,
      step);
}
