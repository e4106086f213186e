#pragma once
// The lines of a results file (a thread's header, the records and error
// lines of its checks, its closing line) and the rule that tells the torn
// end of the thread's own text from text it did not write. Writer and reader
// of the format live together so that the torn-tail rule always matches what
// the program writes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/painter.h"
#include "sys/append_file.h"
#include "text/line_shape.h"

// The lines of the header, each ending in its newline; the console gets
// some of them too. The run's banner, naming the graph:
std::string banner_line(const std::string& graph_name);
// The number of threads of the run.
std::string thread_count_line(int thread_count);
// The console's line for the start of thread `a`: "tread <a + 1> started".
std::string thread_started_line(int a);
// The line, on the console and in the results file, of a thread whose state
// file gave no end: it takes the number of combinations.
inline constexpr std::string_view kEndNotFoundLine =
    " number of steps of calculation in ini file not found. All interval used \n";
// The console's line for the end of a thread's range.
std::string steps_line(std::int64_t end);
// "begin/currpos <begin> / <current>", then steps_line.
std::string positions_line(std::int64_t begin, std::int64_t current, std::int64_t end);

// The header a thread's start appends to its results file: an empty line,
// banner_line, thread_count_line, thread_started_line, kEndNotFoundLine when
// `end_found` is false, then positions_line.
std::string results_header(const std::string& graph_name, int thread_count, int a,
                           std::int64_t begin, std::int64_t current, std::int64_t end,
                           bool end_found);

// An empty line and the closing line: what a thread appends to its results
// file when it ends its range, and the driver's last console text.
inline constexpr std::string_view kClosingLines = "\ncalculate_mthrded() ended \n";

// Appends the record of the painting the painter's links carry, check number
// `number`: a newline, "<number>) ", the flag "NOT ALL SYMBOLS USED |" when
// `lacks_some_symbol`, then "name <link> a = <symbol> | " for every link.
// Every link must carry a symbol.
void append_record(std::string& out, std::int32_t number, bool lacks_some_symbol,
                   const cPainter& painter);

// Appends the line of a check that met a link without a symbol, framed by
// newlines.
void append_unassigned_link_line(std::string& out, std::int32_t number);

// The shape of a header's positions line ("begin/currpos <begin> / <current>
// number of steps of calculation = <end>"), without its newline.
LineShape positions_shape();

// The shape of a record line of a valid painting of the painter's model,
// without its leading newline.
LineShape record_shape(const cPainter& painter);

// How `text`, holding no newline, stands to the lines thread `a` of
// `thread_count` writes to its results file: a whole record (kWhole; a
// record has no newline of its own, the next line brings it), the start of
// a line, or all of a line but its newline (kStart), or neither (kNone).
TextMatch match_results_line(std::string_view text, const cPainter& painter, int a,
                             int thread_count);

// The index below S^L (S symbols, L links) whose painting `line`, one whole
// record line without its newline, spells: link i's symbol is digit i, least
// significant first. Nullopt for any other text. REQUIRES: `record` is
// record_shape(painter).
std::optional<std::int64_t> record_index(std::string_view line, const LineShape& record,
                                         const cPainter& painter);

// The three numbers of a header's positions line ("begin/currpos <begin> /
// <current> number of steps of calculation = <end>", without its newline);
// <current> is the index the thread's walk went on from after that header.
// Nullopt for any other text.
struct HeaderPositions {
  std::int64_t begin = 0;
  std::int64_t current = 0;
  std::int64_t end = 0;
};
std::optional<HeaderPositions> parse_positions_line(std::string_view line);

// The flag of a record of a painting in which some node lacks some symbol.
inline constexpr std::string_view kNotAllSymbolsUsed = "NOT ALL SYMBOLS USED |";

// True when `line`, without its newlines, is the line of a check that met a
// link without a symbol.
bool is_unassigned_link_line(std::string_view line);

// The line's text without its newline.
inline std::string_view without_newline(std::string_view line) {
  return line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0));
}

// How many bytes from the end of a results file are enough to find its last
// line: a record of the built-in graph is a few hundred bytes.
inline constexpr size_t kResultsTailWindow = size_t{64} * 1024;

// What a start keeps of a results file's end (`tail`, the whole file when
// `from_start`): everything up to its last newline, and the text after it
// when that is a whole record; a line torn short after it is cut. Nullopt
// when the text after the last newline is not the start of a line the
// thread writes: it is not ours to cut, and the file is not ours to write.
std::optional<size_t> kept_results_length(std::string_view tail, bool from_start,
                                          const cPainter& painter, int a, int thread_count);

// The rule a start judges the end of thread `a`'s results file by:
// kept_results_length over the last kResultsTailWindow bytes.
AppendFile::TailRule results_tail_rule(const cPainter& painter, int a, int thread_count);
