// The texts of a results file and the parser that recognises a whole record
// at the end of one.
#include "enumerate/results_record.h"

#include "text/decimal_text.h"

namespace {

constexpr std::string_view kNotAllSymbolsUsed = "NOT ALL SYMBOLS USED |";

}  // namespace

std::string thread_started_line(int a) { return "tread " + std::to_string(a + 1) + " started\n"; }

std::string steps_line(std::int64_t end) {
  return " number of steps of calculation = " + std::to_string(end) + "\n";
}

std::string results_header(const std::string& graph_name, int thread_count, int a,
                           std::int64_t begin, std::int64_t current, std::int64_t end,
                           bool end_found) {
  std::string header = "\nbegin painting " + graph_name + " graph \npreparing " +
                       std::to_string(thread_count) + " threads \n" + thread_started_line(a);
  if (!end_found) header += kEndNotFoundLine;
  header +=
      "begin/currpos " + std::to_string(begin) + " / " + std::to_string(current) + steps_line(end);
  return header;
}

void append_record(std::string& out, std::int32_t number, bool lacks_some_symbol,
                   const cPainter& painter) {
  out += '\n';
  append_decimal(out, number);
  out += ") ";
  if (lacks_some_symbol) out += kNotAllSymbolsUsed;
  for (const cLink& link : painter.links) {
    out += "name ";
    out += link.name;
    out += " a = ";
    out += painter.symbols[static_cast<size_t>(link.value)];
    out += " | ";
  }
}

void append_unassigned_link_line(std::string& out, std::int32_t number) {
  out += "\ncombination ";
  append_decimal(out, number);
  out += ") error not attributed link found\n";
}

bool is_whole_record(std::string_view text, const cPainter& painter) {
  auto take = [&text](std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
  };
  take("-");
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return false;
  text.remove_prefix(digits);
  if (!take(") ")) return false;
  take(kNotAllSymbolsUsed);
  for (const cLink& link : painter.links) {
    if (!take("name ") || !take(link.name) || !take(" a = ")) return false;
    bool matched = false;
    for (const std::string& symbol : painter.symbols) {
      if (text.starts_with(symbol) && text.substr(symbol.size()).starts_with(" | ")) {
        text.remove_prefix(symbol.size() + 3);
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return text.empty();
}

size_t whole_results_length(std::string_view tail, bool from_start, const cPainter& painter) {
  const size_t last_newline = tail.rfind('\n');
  if (last_newline == std::string_view::npos && !from_start) return tail.size();
  const size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const std::string_view last_line = tail.substr(line_start);
  if (last_line.empty() || is_whole_record(last_line, painter)) return tail.size();
  return line_start;
}
