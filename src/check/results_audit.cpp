// A results file is read through a window of 1 MiB, a line at a time, by a
// state machine that knows where the program writes each kind of line.
#include "check/results_audit.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "check/record_reading.h"
#include "enumerate/combination_index.h"
#include "enumerate/results_record.h"
#include "sys/file_window.h"
#include "text/line_shape.h"

namespace {

// The starts of a file kept whole (about 80 bytes each).
constexpr size_t kMaxRuns = 100000;
// Where the reading stands in the file's grammar.
enum class Expect {
  kHeader,     // before the first start, or after a closing line: blanks, a banner
  kCount,      // the banner was read: "preparing N threads "
  kStarted,    // "tread N started"
  kPositions,  // the not-found line or the positions line
  kBody,       // records, error lines, blanks, the closing line or a new banner
};

class ResultsReader {
 public:
  ResultsReader(const cPainter& graph, int a, int thread_count, ProblemList& problems,
                ResultsAudit& audit)
      : graph_(graph),
        thread_count_(thread_count),
        problems_(problems),
        audit_(audit),
        banner_(without_newline(banner_line(graph_names[static_cast<size_t>(graph.graph_kind)]))),
        count_(without_newline(thread_count_line(thread_count))),
        started_(without_newline(thread_started_line(a))),
        not_found_(without_newline(kEndNotFoundLine)),
        closing_(without_newline(kClosingLines.substr(1))),
        period_(digit_powers(graph).back()) {}

  void line(size_t number, std::string_view text);
  // True when the file ended inside a header.
  bool in_header() const { return expect_ != Expect::kBody && expect_ != Expect::kHeader; }
  size_t banner_at() const { return banner_at_; }

 private:
  void body_line(size_t number, std::string_view text);
  // Takes a line where the header goes on; false when the line is not the
  // header's next one and is to be read as a body line.
  bool header_line(size_t number, std::string_view text);
  void start_run(size_t number, ResultsRun run);
  void record(size_t number, std::string_view text);
  void place(size_t number, std::int64_t index, std::int32_t check_number);

  const cPainter& graph_;
  const int thread_count_;
  ProblemList& problems_;
  ResultsAudit& audit_;
  const std::string banner_;
  const std::string count_;
  const std::string started_;
  const std::string not_found_;
  const std::string closing_;
  const std::int64_t period_;

  Expect expect_ = Expect::kHeader;
  size_t banner_at_ = 0;
  bool end_found_ = true;
  // The run the body lines belong to; none while a header is broken.
  ResultsRun* run_ = nullptr;
  std::optional<std::int64_t> last_index_;  // of the run's last record placed
  bool runs_capped_ = false;
};

void ResultsReader::line(size_t number, std::string_view text) {
  if (in_header() && header_line(number, text)) return;
  body_line(number, text);
}

void ResultsReader::body_line(size_t number, std::string_view text) {
  if (text.empty()) return;
  if (text == banner_) {
    banner_at_ = number;
    end_found_ = true;
    run_ = nullptr;
    expect_ = Expect::kCount;
    return;
  }
  const bool in_run = expect_ == Expect::kBody;
  if (looks_like_record(text)) {
    if (!in_run) {
      problems_.add(number, "a record outside any start's stretch (no header before it)");
      return;
    }
    record(number, text);
    return;
  }
  if (is_unassigned_link_line(text)) {
    if (!in_run) {
      problems_.add(number, "an error line outside any start's stretch");
    } else if (run_ != nullptr && run_->current >= 0) {
      problems_.add(number, "an error line in a stretch that checks no index below zero");
    }
    return;
  }
  if (text == closing_) {
    if (!in_run) {
      problems_.add(number, "a closing line outside any start's stretch");
    } else if (run_ != nullptr) {
      run_->closed = true;
    }
    expect_ = Expect::kHeader;
    run_ = nullptr;
    return;
  }
  problems_.add(number, "not a line this program writes");
}

bool ResultsReader::header_line(size_t number, std::string_view text) {
  if (text == banner_ || text.empty()) {
    // Only a kill, a power failure between two writes, or a file cut there
    // cuts a header short at a line's end; the next start writes its own
    // after it, beginning with an empty line.
    problems_.add_note(banner_at_, "a header cut short (a start was stopped while writing it)");
    expect_ = Expect::kHeader;
    return false;
  }
  const auto broken = [&](const std::string& wanted) {
    problems_.add(number, "the header that starts at line " + std::to_string(banner_at_) +
                              " has no \"" + wanted + "\" here");
    // Its records can be read, but not placed in a range.
    expect_ = Expect::kBody;
    run_ = nullptr;
    return false;
  };
  switch (expect_) {
    case Expect::kCount:
      if (text != count_) return broken(count_);
      expect_ = Expect::kStarted;
      return true;
    case Expect::kStarted:
      if (text != started_) return broken(started_);
      expect_ = Expect::kPositions;
      return true;
    case Expect::kPositions:
      if (text == not_found_ && end_found_) {
        end_found_ = false;
        return true;
      }
      if (const std::optional<HeaderPositions> positions = parse_positions_line(text)) {
        ResultsRun run;
        run.begin = positions->begin;
        run.current = positions->current;
        run.end = positions->end;
        start_run(number, run);
        return true;
      }
      return broken("begin/currpos ...");
    case Expect::kHeader:
    case Expect::kBody:
      break;
  }
  return false;
}

void ResultsReader::start_run(size_t number, ResultsRun run) {
  run.header_line = banner_at_;
  run.end_found = end_found_;
  if (!end_found_ && run.end != period_) {
    problems_.add(number, "a start whose state file gave no end declares the end " +
                              std::to_string(run.end) + ", not " + std::to_string(period_));
  }
  // A file of nothing but headers must not take memory without bound: past
  // the limit, each start takes the place of the one before.
  if (audit_.runs.size() < kMaxRuns) {
    audit_.runs.push_back(run);
  } else {
    if (!runs_capped_) {
      problems_.add_note(number, "more than " + std::to_string(kMaxRuns) +
                                     " starts; of those from here on only the last is kept");
    }
    runs_capped_ = true;
    audit_.runs.back() = run;
  }
  run_ = &audit_.runs.back();
  last_index_.reset();
  expect_ = Expect::kBody;
}

void ResultsReader::record(size_t number, std::string_view text) {
  const RecordReading reading = read_record(text, graph_);
  if (!reading.fault.empty()) {
    problems_.add(number, reading.fault);
    return;
  }
  if (run_ != nullptr) place(number, reading.index, reading.number);
}

// Judges where the record of painting `index` stands in its run.
void ResultsReader::place(size_t number, std::int64_t index, std::int32_t check_number) {
  ResultsRun& run = *run_;
  // A range set by hand past S^L repeats the paintings: the record stands
  // for the first index at or after the run's last one that paints it.
  const std::int64_t floor = last_index_ ? *last_index_ + 1 : run.current;
  while (index < floor && run.end > period_ && run.end - period_ > index) index += period_;
  if (!on_walk(index, run.current, thread_count_)) {
    problems_.add(number, "painting " + std::to_string(index) +
                              " is not on the walk of this start (" + std::to_string(run.current) +
                              " + " + std::to_string(thread_count_) + "k)");
    return;
  }
  if (index < run.current || index >= run.end) {
    problems_.add(number, "painting " + std::to_string(index) + " lies outside the range " +
                              std::to_string(run.current) + " .. " + std::to_string(run.end) +
                              " that the header at line " + std::to_string(run.header_line) +
                              " declares");
    return;
  }
  if (last_index_ && index <= *last_index_) {
    problems_.add(number, "painting " + std::to_string(index) + " comes after painting " +
                              std::to_string(*last_index_) + ", out of index order");
  }
  last_index_ = std::max(index, last_index_.value_or(index));
  const auto expected = static_cast<std::int32_t>(
      static_cast<std::uint32_t>((index - run.current) / thread_count_ + 1));
  if (check_number != expected && run.numbers_off_count++ == 0) {
    run.numbers_off_line = number;
    run.numbers_off_found = check_number;
    run.numbers_off_expected = expected;
  }
  if (index < period_) audit_.recorded.push_back(index);
}

}  // namespace

ResultsAudit audit_results(const std::string& name, const cPainter& graph, int a, int thread_count,
                           ProblemList& problems) {
  ResultsAudit audit;
  FileWindow window;
  if (std::optional<FileError> refused = window.open(name, audit.absent)) {
    problems.add(0, refused->text());
    return audit;
  }
  if (audit.absent) return audit;
  ResultsReader reader(graph, a, thread_count, problems, audit);
  size_t line_number = 0;
  bool skipping = false;  // inside a line longer than the window
  while (true) {
    const std::string_view bytes = window.bytes();
    const size_t newline = bytes.find('\n');
    if (newline != std::string_view::npos) {
      if (!skipping) reader.line(++line_number, bytes.substr(0, newline));
      skipping = false;
      window.consume(newline + 1);
      continue;
    }
    if (bytes.size() >= FileWindow::kChunk) {
      if (!skipping) problems.add(++line_number, "a line longer than any this program writes");
      skipping = true;
      window.consume(bytes.size());
    }
    if (window.read_more()) continue;
    if (window.error()) {
      problems.add(line_number + 1, window.error()->text());
      return audit;
    }
    break;
  }
  const std::string_view last = window.bytes();
  // The records are placed as the lines come; sorted for the coverage.
  const auto sorted = [&audit]() -> ResultsAudit& {
    std::sort(audit.recorded.begin(), audit.recorded.end());
    return audit;
  };
  if (last.empty() || skipping) {
    if (reader.in_header()) {
      problems.add_note(reader.banner_at(),
                        "a header cut short at the end, which the next start "
                        "follows with its own");
    }
    note_nul_tail(window.nul_tail_bytes(), line_number + 1, problems);
    return sorted();
  }
  ++line_number;
  if (match_results_line(last, graph, a, thread_count) == TextMatch::kStart) {
    problems.add_note(line_number, "a torn line at the end, which the next start cuts");
  } else {
    reader.line(line_number, last);
  }
  note_nul_tail(window.nul_tail_bytes(), line_number, problems);
  return sorted();
}
