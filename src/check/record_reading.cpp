// A record is read piece by piece against the graph's link table, so that a
// fault is named where it is: a link out of order, an unknown symbol, a
// painting that repeats a symbol at a node.
#include "check/record_reading.h"

#include <charconv>
#include <limits>

#include "enumerate/results_record.h"
#include "text/line_shape.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the check number at the start of `line`, 0 when none.
size_t number_length(std::string_view line) {
  // An optional leading '-' is skipped over, but a sign with no digit after it gives 0, as does an
  // empty line.
  size_t at = line.starts_with('-') ? 1 : 0;
  const size_t first_digit = at;
  while (at < line.size() && is_digit(line[at])) ++at;
  return at == first_digit ? 0 : at;
}

// Takes `literal` off the front of `text`.
bool take(std::string_view& text, std::string_view literal) {
  // On a mismatch `text` is left as it was, so a caller can try another literal on the same view.
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

// The symbols the nodes repeat or lack, tallied node by node.
struct Tally {
  std::string repeat;  // the first repeat found, as a message
  bool lacks_some_symbol = false;
};

// For each node, counts holds how often each symbol sits on its links, and first_link holds the
// link that first carried it, so a repeat message can name both links; only the first repeat
// across all nodes is kept.
Tally tally_nodes(const cPainter& graph, const std::vector<int>& symbols) {
  Tally tally;
  std::vector<int> counts(static_cast<size_t>(graph.symbol_count));
  std::vector<std::int32_t> first_link(counts.size());
  for (const cNode& node : graph.nodes) {
    // first_link is not cleared, since it is only read for a symbol already counted at this node.
    std::fill(counts.begin(), counts.end(), 0);
    for (const std::int32_t link : node.links) {
      const auto symbol = static_cast<size_t>(symbols[static_cast<size_t>(link)]);
      if (counts[symbol]++ == 0) {
        first_link[symbol] = link;
      } else if (tally.repeat.empty()) {
        tally.repeat = "not a valid painting: links " +
                       graph.links[static_cast<size_t>(first_link[symbol])].name + " and " +
                       graph.links[static_cast<size_t>(link)].name + " of node " + node.name +
                       " both carry " + graph.symbols[symbol];
      }
    }
    // Any node with a zero count sets the flag: with three symbols, a node of two links always
    // lacks one.
    for (const int count : counts) {
      if (count == 0) tally.lacks_some_symbol = true;
    }
  }
  return tally;
}

}  // namespace

bool looks_like_record(std::string_view line) {
  const size_t digits = number_length(line);
  return digits > 0 && line.substr(digits).starts_with(") ");
}

RecordReading read_record(std::string_view line, const cPainter& graph) {
  RecordReading reading;
  const size_t digits = number_length(line);
  const std::string_view number = line.substr(0, digits);
  // A number that match_decimal does not take whole within the int32 range ends the reading here,
  // with readable left false.
  if (match_decimal(number, std::numeric_limits<std::int32_t>::max()) != TextMatch::kWhole) {
    reading.fault = "check number " + std::string(number) + " is not one the program writes";
    return reading;
  }
  // The result goes unchecked because match_decimal has already accepted these digits.
  std::from_chars(number.data(), number.data() + number.size(), reading.number);
  // Skipping ") " relies on the precondition that looks_like_record holds for `line`.
  std::string_view rest = line.substr(digits + 2);
  const bool flagged = take(rest, kNotAllSymbolsUsed);
  std::vector<int> symbols(graph.links.size());
  for (size_t i = 0; i < graph.links.size(); ++i) {
    const std::string& link = graph.links[i].name;
    std::string_view entry = rest;
    // Links must come in graph.links order, each as "name <link> a = <symbol> | ".
    if (!take(entry, "name ") || !take(entry, link) || !take(entry, " a = ")) {
      reading.fault = rest.empty() ? "the record ends before link " + link
                                   : "link " + link + " is not next where the record lists it";
      return reading;
    }
    int symbol = -1;
    // The first symbol in graph.symbols order that is followed by " | " wins.
    for (size_t s = 0; s < graph.symbols.size() && symbol < 0; ++s) {
      std::string_view after = entry;
      if (take(after, graph.symbols[s]) && take(after, " | ")) {
        symbol = static_cast<int>(s);
        entry = after;
      }
    }
    if (symbol < 0) {
      reading.fault = "link " + link + " carries no known symbol";
      return reading;
    }
    symbols[i] = symbol;
    rest = entry;
  }
  if (!rest.empty()) {
    reading.fault = "text after the last link";
    return reading;
  }
  reading.readable = true;
  std::int64_t index = 0;
  // With three symbols and link symbols {2, 0, 1}, the loop gives ((0*3+1)*3+0)*3+2 = 11.
  for (size_t i = symbols.size(); i-- > 0;) index = index * graph.symbol_count + symbols[i];
  reading.index = index;
  // readable stays true even when the painting is judged faulty.
  reading.fault = painting_fault(graph, symbols, flagged);
  return reading;
}

std::string painting_fault(const cPainter& graph, const std::vector<int>& symbols, bool flagged) {
  const Tally tally = tally_nodes(graph, symbols);
  // A repeated symbol outranks a wrong flag; the flag must match the tally in both directions.
  if (!tally.repeat.empty()) return tally.repeat;
  if (flagged != tally.lacks_some_symbol) {
    return flagged ? "flagged \"NOT ALL SYMBOLS USED\", but every node has every symbol"
                   : "no flag \"NOT ALL SYMBOLS USED\", but some node lacks a symbol";
  }
  return "";
}
