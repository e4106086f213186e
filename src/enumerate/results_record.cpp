// The lines of a results file, written and recognised: the records and error
// lines of the checks, the header and the closing line of each start.
#include "enumerate/results_record.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "text/decimal_text.h"

namespace {

// The head and tail of the line for a check number with a link not attributed; the number stands
// between them, and each shape below rebuilds that line from these same pieces.
constexpr std::string_view kUnassignedHead = "combination ";
constexpr std::string_view kUnassignedTail = ") error not attributed link found";
constexpr std::string_view kPositionsHead = "begin/currpos ";
constexpr std::string_view kPositionsMiddle = " / ";
constexpr std::string_view kStepsHead = " number of steps of calculation = ";
// Check numbers are written from int32 values, so a shape rejects any larger figure; positions use
// the full int64 range, which lets parse_positions_line read a matched field without overflow.
constexpr std::int64_t kCheckNumberMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kPositionMax = std::numeric_limits<std::int64_t>::max();

}  // namespace

std::string banner_line(const std::string& graph_name) {
  return "begin painting " + graph_name + " graph \n";
}

std::string thread_count_line(int thread_count) {
  return "preparing " + std::to_string(thread_count) + " threads \n";
}

// Threads are shown counted from 1: thread a = 0 gives "tread 1 started".
std::string thread_started_line(int a) { return "tread " + std::to_string(a + 1) + " started\n"; }

std::string steps_line(std::int64_t end) {
  std::string line(kStepsHead);
  append_decimal(line, end);
  line += '\n';
  return line;
}

// steps_line supplies the end and the newline, so the whole line is "begin/currpos B / C number of
// steps of calculation = E\n".
std::string positions_line(std::int64_t begin, std::int64_t current, std::int64_t end) {
  std::string line(kPositionsHead);
  append_decimal(line, begin);
  line += kPositionsMiddle;
  append_decimal(line, current);
  line += steps_line(end);
  return line;
}

std::string results_header(const std::string& graph_name, int thread_count, int a,
                           std::int64_t begin, std::int64_t current, std::int64_t end,
                           bool end_found) {
  // The leading empty line also ends the last record written before this start, since records
  // carry no newline of their own.
  std::string header = "\n";  // the header starts with an empty line
  header += banner_line(graph_name);
  header += thread_count_line(thread_count);
  header += thread_started_line(a);
  if (!end_found) header += kEndNotFoundLine;
  header += positions_line(begin, current, end);
  return header;
}

void append_record(std::string& out, std::int32_t number, bool lacks_some_symbol,
                   const cPainter& painter) {
  // A record opens with a newline and ends without one; whatever is appended next supplies the
  // break, so an unended last line may still be a whole record.
  out += '\n';
  append_decimal(out, number);
  out += ") ";
  if (lacks_some_symbol) out += kNotAllSymbolsUsed;
  for (const cLink& link : painter.links) {
    out += "name ";
    out += link.name;
    out += " a = ";
    // Each link's value must index painter.symbols.
    out += painter.symbols[static_cast<size_t>(link.value)];
    out += " | ";
  }
}

void append_unassigned_link_line(std::string& out, std::int32_t number) {
  out += '\n';
  out += kUnassignedHead;
  append_decimal(out, number);
  out += kUnassignedTail;
  out += '\n';
}

// Three decimals in order: begin, current position, end.
LineShape positions_shape() {
  return LineShape()
      .text(kPositionsHead)
      .number(kPositionMax)
      .text(kPositionsMiddle)
      .number(kPositionMax)
      .text(kStepsHead)
      .number(kPositionMax);
}

LineShape record_shape(const cPainter& painter) {
  LineShape shape;
  // The flag is written only for a painting that lacks some symbol.
  shape.number(kCheckNumberMax).text(") ").one_of({std::string(kNotAllSymbolsUsed), ""});
  for (const cLink& link : painter.links) {
    shape.text("name " + link.name + " a = ").one_of(painter.symbols).text(" | ");
  }
  return shape;
}

std::optional<std::int64_t> record_index(std::string_view line, const LineShape& record,
                                         const cPainter& painter) {
  std::vector<std::string_view> fields;
  if (record.match(line, &fields) != TextMatch::kWhole) return std::nullopt;
  // The check number and the flag, then one symbol per link.
  std::uint64_t spelled = 0;
  std::uint64_t power = 1;  // S^i for link i
  for (size_t link = 2; link < fields.size(); ++link) {
    // The shape only matched symbols from painter.symbols, so find always succeeds here.
    const auto symbol = std::find(painter.symbols.begin(), painter.symbols.end(), fields[link]);
    spelled += static_cast<std::uint64_t>(symbol - painter.symbols.begin()) * power;
    power *= painter.symbols.size();
  }
  return static_cast<std::int64_t>(spelled);
}

std::optional<HeaderPositions> parse_positions_line(std::string_view line) {
  // Built once on first call and shared by every later call.
  static const LineShape shape = positions_shape();
  std::vector<std::string_view> fields;
  if (shape.match(line, &fields) != TextMatch::kWhole) return std::nullopt;
  // The shape took each field as a decimal in range.
  std::int64_t numbers[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    // The result is not checked: a whole match has already limited each field to a decimal within
    // int64.
    std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), numbers[i]);
  }
  return HeaderPositions{numbers[0], numbers[1], numbers[2]};
}

bool is_unassigned_link_line(std::string_view line) {
  static const LineShape shape =
      LineShape().text(kUnassignedHead).number(kCheckNumberMax).text(kUnassignedTail);
  return shape.match(line) == TextMatch::kWhole;
}

TextMatch match_results_line(std::string_view text, const cPainter& painter, int a,
                             int thread_count) {
  // A record is tried first; a partial record gives kStart, a full one kWhole.
  const TextMatch record = record_shape(painter).match(text);
  if (record != TextMatch::kNone) return record;
  // Every other line ends in a newline, so all of its text is still a start.
  const std::string banner = banner_line(graph_names[static_cast<size_t>(painter.graph_kind)]);
  const std::string count = thread_count_line(thread_count);
  const std::string started = thread_started_line(a);
  // These lines are compared as prefixes without their newline: a last line that ends in the
  // middle of one, or exactly at its end, is only a start, since its newline is not there.
  for (const std::string_view line :
       {std::string_view(banner), std::string_view(count), std::string_view(started),
        kEndNotFoundLine, kClosingLines.substr(1)}) {
    if (without_newline(line).starts_with(text)) return TextMatch::kStart;
  }
  const LineShape positions = positions_shape();
  const LineShape unassigned =
      LineShape().text(kUnassignedHead).number(kCheckNumberMax).text(kUnassignedTail);
  // Any match of these shapes, even a whole one, is only a start for the same reason.
  for (const LineShape* shape : {&positions, &unassigned}) {
    if (shape->match(text) != TextMatch::kNone) return TextMatch::kStart;
  }
  return TextMatch::kNone;
}

// The length of `tail` worth keeping: all of it when it ends in a newline or a whole record, up to
// its last line when that line is a start of one of ours, nullopt when the last line is none of
// ours.
std::optional<size_t> kept_results_length(std::string_view tail, bool from_start,
                                          const cPainter& painter, int a, int thread_count) {
  if (tail.empty()) return 0;
  const size_t last_newline = tail.rfind('\n');
  // A last line longer than the window is longer than any line of ours.
  if (last_newline == std::string_view::npos && !from_start) return std::nullopt;
  const size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const std::string_view last_line = tail.substr(line_start);
  if (last_line.empty()) return tail.size();
  switch (match_results_line(last_line, painter, a, thread_count)) {
    case TextMatch::kWhole:
      return tail.size();
    case TextMatch::kStart:
      return line_start;
    case TextMatch::kNone:
      break;
  }
  return std::nullopt;
}

AppendFile::TailRule results_tail_rule(const cPainter& painter, int a, int thread_count) {
  // The painter is captured by reference, so it must outlive the rule.
  return {kResultsTailWindow, [&painter, a, thread_count](std::string_view tail, bool from_start) {
            return kept_results_length(tail, from_start, painter, a, thread_count);
          }};
}
