#pragma once
// A record of a results file read back: its check number, the painting its
// symbols spell, and what is wrong with it. The painting is judged by the
// literal tally of the symbols at each node, as the check of one painting
// defines validity, not by the search the walk jumps with: an audit must not
// share the fault it looks for.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/painter.h"

// True when `line` starts as a record does: a check number, then ") ".
bool looks_like_record(std::string_view line);

struct RecordReading {
  std::int32_t number = 0;
  // The links and their symbols were read whole: `index` is the painting
  // they spell (link i carries digit i in base S, least significant first).
  bool readable = false;
  std::int64_t index = 0;
  // Empty when the record is one the program writes for a valid painting.
  std::string fault;
};

// Reads `line` (without its newline), which looks_like_record, as a record
// of the painter's graph.
RecordReading read_record(std::string_view line, const cPainter& graph);

// What makes the painting with `symbols` (one per link, each 0 .. S - 1) not
// valid, or carry the wrong flag (`flagged`: it says "NOT ALL SYMBOLS USED
// |"), by the tally at each node in node order; empty when nothing does.
std::string painting_fault(const cPainter& graph, const std::vector<int>& symbols, bool flagged);
