// The check of a state file's promise: the last valid painting below the
// position, found by the forward search over windows that widen backwards,
// and the results file read line by line from its end.
#include "enumerate/results_promise.h"

#include <sys/types.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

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

// `value` modulo `stride`, from 0 to stride - 1 also below zero.
std::int64_t remainder_of(std::int64_t value, int stride) {
  const std::int64_t remainder = value % stride;
  return remainder < 0 ? remainder + stride : remainder;
}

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
  const std::uint64_t step = static_cast<std::uint64_t>(stride);
  std::uint64_t width = kFirstWindow;
  for (std::int64_t end = before; end > first;) {
    const std::int64_t start = static_cast<std::uint64_t>(end - first) > width
                                   ? end - static_cast<std::int64_t>(width)
                                   : first;
    std::optional<std::int64_t> last;
    for (std::int64_t from = start;;) {
      const std::optional<std::int64_t> valid = search.next_valid(from);
      if (!valid || *valid >= end) break;
      if (static_cast<std::uint64_t>(*valid - first) % step == 0) last = valid;
      from = *valid + 1;
    }
    if (last) return last;
    end = start;
    width = std::min(width * 2, static_cast<std::uint64_t>(search.period()));
  }
  return std::nullopt;
}

std::optional<ResultsPromise> judge_results_promise(AppendFile& results, const cPainter& painter,
                                                    std::int64_t begin, std::int64_t position,
                                                    int stride, size_t read_bytes) {
  ResultsPromise verdict;
  verdict.resume = position;
  if (!ValidSearch::applies_to(painter)) return verdict;
  ValidSearch search(painter);
  const std::int64_t remainder = remainder_of(position, stride);
  const std::int64_t below = std::min(position, search.period());
  const std::int64_t lowest = std::max<std::int64_t>(begin, 0);
  if (lowest >= below) return verdict;
  // The range's first index on the walk.
  const std::int64_t first = lowest + remainder_of(remainder - lowest, stride);
  if (first >= below) return verdict;
  verdict.last_valid = last_valid_of_walk(search, first, below, stride);
  if (!verdict.last_valid) return verdict;

  const off_t length = results.length();
  if (length < 0) return std::nullopt;
  LinesFromEnd lines(results, length, read_bytes);
  const LineShape record = record_shape(painter);
  std::optional<std::int64_t> held;
  // The lowest start of the runs read so far, of this walk.
  std::int64_t floor = std::numeric_limits<std::int64_t>::max();
  for (std::string_view line; floor > first && lines.previous(line);) {
    if (const std::optional<std::int64_t> start = run_start(line)) {
      if (remainder_of(*start, stride) == remainder) floor = std::min(floor, *start);
      continue;
    }
    const std::optional<std::int64_t> index = record_index(line, record, painter);
    if (!index || *index >= below || *index >= floor || remainder_of(*index, stride) != remainder ||
        search.next_valid(*index) != index) {
      continue;
    }
    held = index;
    break;
  }
  if (results.failed()) return std::nullopt;
  if (held == verdict.last_valid) return verdict;
  verdict.kept = false;
  verdict.resume = held && *held + stride > first ? *held + stride : first;
  return verdict;
}

bool hold_state_to_results(cPainter& painter, int stride) {
  const std::optional<ResultsPromise> verdict = judge_results_promise(
      painter.results, painter, painter.begin_pos, painter.current_pos, stride);
  // Reports the failed read.
  if (!verdict) return painter.files.results_ok();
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
