// The check of a state file's promise. First the quick look: each due
// stretch's last valid painting (and the last of each stretch a run may
// have walked to its range's end) looked for in the results file, read
// line by line from its end; in a healthy folder they are all among its
// last lines. Only when one is not in the file at all, or when the results
// file's starts are needed to explain the state, is the whole file read:
// its starts, whether each ended, and every valid painting it records, from
// which the first due painting without a record is where the walk goes back.
//
// The quick look finds what the program's runs leave missing: a results file
// put back, cut or deleted loses its end, and with it the last records of
// some stretch. A record missing from the middle of a stretch (a line
// deleted by hand) is left to the audit.
#include "enumerate/results_promise.h"

#include <sys/types.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "enumerate/combination_index.h"
#include "enumerate/history_runs.h"
#include "enumerate/results_record.h"
#include "sys/console.h"
#include "sys/file_error.h"
#include "sys/file_lines.h"
#include "text/decimal_text.h"
#include "text/line_shape.h"

namespace {

// The first window searched below a position, in indices; each next one is
// twice as wide, so that a far last painting costs a few dozen searches.
constexpr std::uint64_t kFirstWindow = 8192;

}  // namespace

std::optional<std::int64_t> last_valid_of_walk(ValidSearch& search, std::int64_t first,
                                               std::int64_t before, int stride) {
  std::uint64_t width = kFirstWindow;
  for (std::int64_t end = before; end > first;) {
    const std::int64_t start = static_cast<std::uint64_t>(end - first) > width
                                   ? end - static_cast<std::int64_t>(width)
                                   : first;
    std::optional<std::int64_t> last;
    for (std::int64_t from = start;;) {
      const std::optional<std::int64_t> valid = search.next_valid(from);
      if (!valid || *valid >= end) break;
      if (on_walk_after(*valid, first, stride)) last = valid;
      from = *valid + 1;
    }
    if (last) return last;
    end = start;
    width = std::min(width * 2, static_cast<std::uint64_t>(search.period()));
  }
  return std::nullopt;
}

namespace {

// What the whole results file shows: its starts and the valid paintings it
// records, each placed in a start's range on that start's walk.
struct ResultsReading {
  std::vector<RecordedStart> starts;
  std::vector<std::int64_t> recorded;  // ascending
};

std::optional<ResultsReading> read_whole_results(AppendFile& results, const cPainter& painter,
                                                 ValidSearch& search, int stride,
                                                 size_t read_bytes) {
  ResultsReading reading;
  const off_t length = results.length();
  if (length < 0) return std::nullopt;
  const LineShape record = record_shape(painter);
  const std::string_view closing = without_newline(kClosingLines.substr(1));
  const auto take = [&](std::string_view line) {
    if (const std::optional<HeaderPositions> header = parse_positions_line(line)) {
      reading.starts.push_back({header->begin, header->current, header->end, false});
      return;
    }
    if (reading.starts.empty()) return;
    RecordedStart& start = reading.starts.back();
    if (line == closing) {
      start.closed = true;
      return;
    }
    const std::optional<std::int64_t> index = record_index(line, record, painter);
    if (index && *index >= start.current && *index < start.end &&
        on_walk(*index, start.current, stride) && search.next_valid(*index) == index) {
      reading.recorded.push_back(*index);
    }
  };
  if (!for_each_line(results, length, read_bytes, take)) return std::nullopt;
  std::sort(reading.recorded.begin(), reading.recorded.end());
  return reading;
}

// The verdict from the whole file: where the stretch to go back to first
// lacks a record. The thread's own walk comes first, from
// its lowest such stretch; then the other walks', lowest walk first.
void judge_whole(ResultsPromise& verdict, const ThreadFolder& folder, const ResultsReading& reading,
                 ValidSearch& search, int stride, std::int64_t step) {
  const auto recorded = [&](std::int64_t index) {
    return std::binary_search(reading.recorded.begin(), reading.recorded.end(), index);
  };
  // Each stretch's last due painting without a record and the last record
  // before its first one, if it lacks any.
  struct Missing {
    const IndexStretch* stretch;
    std::int64_t last;
    std::optional<std::int64_t> held_before;
  };
  std::vector<Missing> missing;
  for (const IndexStretch& stretch : verdict.due.stretches) {
    std::optional<Missing> found;
    std::optional<std::int64_t> held;
    for (std::int64_t from = stretch.from;;) {
      const std::optional<std::int64_t> valid = search.next_valid(from);
      if (!valid || *valid >= stretch.to) break;
      from = *valid + 1;
      if (!on_walk(*valid, stretch.from, stride)) continue;
      if (!recorded(*valid)) {
        if (!found) found = Missing{&stretch, *valid, held};
        found->last = *valid;
      } else if (!found) {
        held = valid;
      }
    }
    if (found) missing.push_back(*found);
  }
  if (missing.empty()) return;
  const Missing* chosen = &missing.front();
  for (const Missing& m : missing) {
    if (on_walk(m.stretch->from, folder.position, stride)) {
      chosen = &m;
      break;
    }
  }
  verdict.kept = false;
  verdict.last_valid = chosen->last;
  for (const Missing& m : missing) {
    if (on_walk(m.stretch->from, chosen->stretch->from, stride)) {
      verdict.last_valid = std::max(*verdict.last_valid, m.last);
    }
  }
  // Back to just after the last record before the first one missing, or to
  // the stretch's start; on a save point of the start that walked it, so
  // that the position stays the program's own whatever later befalls the
  // log and the results file.
  const std::int64_t target =
      chosen->held_before ? *chosen->held_before + stride : chosen->stretch->from;
  const bool own_range =
      on_walk(chosen->stretch->from, folder.position, stride) && chosen->stretch->to <= folder.end;
  std::optional<std::int64_t> origin;
  if (own_range && verdict.due.explained_from && *verdict.due.explained_from <= target) {
    origin = verdict.due.explained_from;
  }
  for (size_t i = folder.runs.size(); i-- > 0;) {
    const LoggedRun& run = folder.runs[i];
    const bool ended = i < folder.ended.size() && folder.ended[i];
    if (on_walk(target, run.first, stride) && run.first <= target &&
        target < (ended ? run.end : run.last)) {
      if (!own_range) verdict.range = std::make_pair(run.begin, run.end);
      if (!origin) origin = run.first;
      break;
    }
  }
  verdict.resume = origin ? *origin + (target - *origin) / step * step : target;
}

}  // namespace

std::optional<ResultsPromise> judge_results_promise(AppendFile& results, ThreadFolder folder,
                                                    const cPainter& painter, int stride,
                                                    std::int64_t step, size_t read_bytes) {
  ResultsPromise verdict;
  verdict.resume = folder.position;
  if (!ValidSearch::applies_to(painter)) return verdict;
  ValidSearch search(painter);
  const std::int64_t period = search.period();
  verdict.due = due_walk(folder, stride, step, period);

  if (!verdict.due.needs_starts) {
    // The quick look: the last valid painting of each due stretch, and of
    // each stretch a run may have walked to its end, anywhere in the file.
    std::vector<std::int64_t> wanted;
    for (const IndexStretch& stretch : verdict.due.stretches) {
      if (const std::optional<std::int64_t> last =
              last_valid_of_walk(search, stretch.from, stretch.to, stride)) {
        wanted.push_back(*last);
        verdict.last_valid = std::max(*last, verdict.last_valid.value_or(*last));
      }
    }
    for (const IndexStretch& tail : possible_ends(folder, verdict.due, stride, step, period)) {
      if (const std::optional<std::int64_t> last =
              last_valid_of_walk(search, tail.from, tail.to, stride)) {
        wanted.push_back(*last);
      }
    }
    if (wanted.empty()) return verdict;
    const off_t length = results.length();
    if (length < 0) return std::nullopt;
    LinesFromEnd lines(results, length, read_bytes);
    const LineShape record = record_shape(painter);
    for (std::string_view line; !wanted.empty() && lines.previous(line);) {
      const std::optional<std::int64_t> index = record_index(line, record, painter);
      if (!index) continue;
      wanted.erase(std::remove(wanted.begin(), wanted.end(), *index), wanted.end());
    }
    if (results.failed()) return std::nullopt;
    if (wanted.empty()) return verdict;
  }
  // The whole file: its starts, which of the log's runs ended, and every
  // record.
  const std::optional<ResultsReading> reading =
      read_whole_results(results, painter, search, stride, read_bytes);
  if (!reading) return std::nullopt;
  folder.starts = reading->starts;
  folder.ended = pair_starts(folder.runs, reading->starts).ended;
  verdict.due = due_walk(folder, stride, step, period);
  judge_whole(verdict, folder, *reading, search, stride, step);
  return verdict;
}

bool hold_state_to_results(cPainter& painter, int stride, std::int64_t step) {
  const std::optional<std::vector<LoggedRun>> runs =
      read_history_runs(painter.files.history(), painter.files.thread_index(), step);
  if (!runs) {
    if (painter.files.history().failed()) return painter.files.stop_after(painter.files.history());
    return false;  // a stop was asked for
  }
  ThreadFolder folder;
  folder.begin = painter.begin_pos;
  folder.position = painter.current_pos;
  folder.end = painter.end_pos != 0 ? painter.end_pos : digit_powers(painter).back();
  folder.reached = folder.position;
  folder.runs = *runs;
  const std::optional<ResultsPromise> verdict =
      judge_results_promise(painter.results, std::move(folder), painter, stride, step);
  if (!verdict) return painter.files.stop_after(painter.results);
  if (verdict->kept) return true;
  std::string what = "no record of painting ";
  append_decimal(what, *verdict->last_valid);
  what += " below the saved position ";
  append_decimal(what, painter.current_pos);
  what += "; going back to ";
  append_decimal(what, verdict->resume);
  report_failure({painter.results.path(), FileErrorCode::kRecordsMissing, what});
  painter.current_pos = verdict->resume;
  if (verdict->range) {
    painter.begin_pos = verdict->range->first;
    painter.end_pos = verdict->range->second;
  }
  return true;
}
