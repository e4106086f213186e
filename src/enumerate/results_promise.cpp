// The check of a state file's promise: the last due valid painting below
// the position, found by the forward search over windows that widen
// backwards, and the results file read line by line from its end.
//
// "Holds": the file is a series of runs, each starting with a header whose
// positions line "begin/currpos <begin> / <start> ..." names the index the
// run's walk went on from (a run whose start is of another walk is none of
// this walk's and is passed over; the text before the first header counts
// as a run that started at minus infinity). A run records the valid
// paintings of the walk from its start on, in ascending order, until it
// ended or was killed; the next run starts at the position saved last, so
// after a kill it walks, and records, a stretch a second time. The run that
// covers an index x is the last run in the file that started at or below x:
// every later one started past x and so never reached it. The file holds x
// when the run that covers x holds a whole record line spelling x of a valid
// painting.
//
// Why reading back from the end until the first held due record is enough:
// the lines are read from the end backwards, keeping the lowest start of the
// runs passed so far (`floor`). A record x of the walk below that floor lies
// in the run that covers x, since every later run started above x, and is
// held. Read backwards, a run's records come in descending order, and every
// run before it holds only indices below its start, so the first held due
// record met is the largest one held, h. The promise is kept exactly when h
// is T. When the floor falls to the first due index or below, nothing held
// above it can follow. Only T is checked: records missing further down,
// which no run of the program leaves, are not looked for.
#include "enumerate/results_promise.h"

#include <sys/types.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "enumerate/combination_index.h"
#include "enumerate/history_runs.h"
#include "enumerate/results_record.h"
#include "sys/console.h"
#include "sys/file_error.h"
#include "text/decimal_text.h"
#include "text/line_shape.h"

namespace {

// A line longer than this is none of the program's (a record of the
// built-in graph is a few hundred bytes): it is passed over unread.
constexpr size_t kLongestLine = size_t{64} * 1024;

// The first window searched below a position, in indices; each next one is
// twice as wide, so that a far last painting costs a few dozen searches.
constexpr std::uint64_t kFirstWindow = 8192;

// The lines of a file from its end backwards, read in pieces.
class LinesFromEnd {
 public:
  LinesFromEnd(AppendFile& file, off_t length, size_t read_bytes)
      : file_(file), read_bytes_(std::max<size_t>(read_bytes, 1)), start_(length) {}

  // The line before the one given last, without its newline: first the text
  // after the file's last newline (empty when the file ends in one). The
  // view lasts until the next call. False at the file's start, or when a
  // read failed (the file is then failed).
  bool previous(std::string_view& line) {
    while (!done_) {
      const size_t newline = end_ == 0 ? std::string::npos : text_.rfind('\n', end_ - 1);
      if (newline != std::string::npos || start_ == 0) {
        const size_t from = newline == std::string::npos ? 0 : newline + 1;
        const bool rest_of_long_line = skipping_;
        skipping_ = false;
        line = std::string_view(text_).substr(from, end_ - from);
        if (newline == std::string::npos) {
          done_ = true;
        } else {
          end_ = newline;
        }
        if (!rest_of_long_line) return true;
        continue;
      }
      if (end_ > kLongestLine) {
        // No line of ours: what is read of it is dropped, the rest skipped.
        end_ = 0;
        skipping_ = true;
      }
      const off_t from =
          start_ > static_cast<off_t>(read_bytes_) ? start_ - static_cast<off_t>(read_bytes_) : 0;
      std::string before(static_cast<size_t>(start_ - from), '\0');
      if (!file_.read_at(from, before.size(), before.data())) return false;
      before.append(text_, 0, end_);
      text_ = std::move(before);
      end_ = text_.size();
      start_ = from;
    }
    return false;
  }

 private:
  AppendFile& file_;
  const size_t read_bytes_;
  off_t start_;       // where text_ begins in the file
  std::string text_;  // its first end_ bytes are not given yet
  size_t end_ = 0;
  bool skipping_ = false;  // those bytes end a line too long to be ours
  bool done_ = false;
};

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

// Where a walk goes on after `held`, the last due painting the file holds
// (nullopt: none): just after it, as long as a due painting follows in the
// same stretch; else at the start of the next stretch that has one, so
// that a stretch never walked is not walked now. REQUIRES: a due painting
// of the walk lies above `held`.
std::int64_t resume_after(ValidSearch& search, const DueWalk& due, std::optional<std::int64_t> held,
                          int stride) {
  const std::int64_t from = held ? *held + stride : due.stretches.front().from;
  for (const IndexStretch& stretch : due.stretches) {
    if (from >= stretch.to) continue;
    const std::int64_t start = std::max(from, stretch.from);
    const std::int64_t on = walk_index_at_or_above(start, stretch.from, stride);
    if (last_valid_of_walk(search, on, stretch.to, stride)) return on;
  }
  return from;
}

}  // namespace

std::optional<ResultsPromise> judge_results_promise(AppendFile& results,
                                                    const std::vector<LoggedRun>& runs,
                                                    const cPainter& painter, std::int64_t position,
                                                    int stride, std::int64_t step,
                                                    size_t read_bytes) {
  ResultsPromise verdict;
  verdict.resume = position;
  if (!ValidSearch::applies_to(painter)) return verdict;
  ValidSearch search(painter);
  verdict.due = due_walk(runs, {}, position, position, stride, step, search.period());
  // A start set by hand owes nothing: it is a start again.
  if (!verdict.due.promised || verdict.due.stretches.empty()) return verdict;
  const std::vector<IndexStretch>& stretches = verdict.due.stretches;
  for (auto stretch = stretches.rbegin(); stretch != stretches.rend() && !verdict.last_valid;
       ++stretch) {
    verdict.last_valid = last_valid_of_walk(search, stretch->from, stretch->to, stride);
  }
  if (!verdict.last_valid) return verdict;
  const std::int64_t first = stretches.front().from;

  const off_t length = results.length();
  if (length < 0) return std::nullopt;
  LinesFromEnd lines(results, length, read_bytes);
  const LineShape record = record_shape(painter);
  std::optional<std::int64_t> held;
  // The lowest start of the runs read so far, of this walk.
  std::int64_t floor = std::numeric_limits<std::int64_t>::max();
  for (std::string_view line; floor > first && lines.previous(line);) {
    if (const std::optional<HeaderPositions> header = parse_positions_line(line)) {
      if (on_walk(header->current, position, stride)) floor = std::min(floor, header->current);
      continue;
    }
    const std::optional<std::int64_t> index = record_index(line, record, painter);
    // A record of a stretch that is not due (walked by a start killed past
    // its last save point) says nothing of the promise.
    if (!index || *index >= floor || !verdict.due.contains(*index) ||
        !on_walk(*index, position, stride) || search.next_valid(*index) != index) {
      continue;
    }
    held = index;
    break;
  }
  if (results.failed()) return std::nullopt;
  if (held == verdict.last_valid) return verdict;
  verdict.kept = false;
  verdict.resume = resume_after(search, verdict.due, held, stride);
  return verdict;
}

bool hold_state_to_results(cPainter& painter, int stride, std::int64_t step) {
  const std::optional<std::vector<LoggedRun>> runs =
      read_history_runs(painter.files.history(), painter.files.thread_index(), step);
  if (!runs) return painter.files.stop_after(painter.files.history());
  const std::optional<ResultsPromise> verdict =
      judge_results_promise(painter.results, *runs, painter, painter.current_pos, stride, step);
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
  return true;
}
