// The check tallies the symbols at each node in node order and stops at the
// first node that decides; only a valid painting or an unassigned link writes.
#include "enumerate/combination_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "enumerate/results_record.h"
#include "model/painter.h"

// Each check's number is the counter's value after its own increment, so the first check is
// numbered 1.
std::atomic<std::int32_t> combination_count{0};

namespace {

// Keeps the low 32 bits and reads them as signed, so 2^32 + 5 gives 5 and 0xFFFFFFFF gives -1.
std::int32_t wrap_to_int32(std::uint64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

std::int32_t draw_check_numbers(std::uint64_t count) {
  // fetch_add returns the value before the increment. With before = 10 and count = 3 the checks
  // take 11, 12 and 13, and 13 is returned.
  const std::int32_t before = combination_count.fetch_add(wrap_to_int32(count));
  return wrap_to_int32(static_cast<std::uint32_t>(before) + count);
}

bool cPainter::check_combination() { return check_numbered_combination(draw_check_numbers(1)); }

// Slot S of the tally counts links with a negative value, which are unassigned. The first node
// holding one writes a line and rejects. A node with any symbol twice rejects without writing. A
// node that lacks a symbol only marks the record.
bool cPainter::check_numbered_combination(std::int32_t number) {
  const std::int32_t unassigned = symbol_count;
  // Each thread keeps its own buffers across calls instead of allocating one per check.
  thread_local std::vector<std::int32_t> tally;
  tally.resize(static_cast<size_t>(unassigned) + 1);
  bool lacks_some_symbol = false;
  for (const cNode& node : nodes) {
    std::fill(tally.begin(), tally.end(), 0);
    for (std::int32_t link : node.links) {
      const std::int32_t value = links[static_cast<size_t>(link)].value;
      ++tally[static_cast<size_t>(value < 0 ? unassigned : value)];
    }
    if (tally[static_cast<size_t>(unassigned)] != 0) {
      thread_local std::string line;
      line.clear();
      append_unassigned_link_line(line, number);
      results.append(line);
      return false;
    }
    for (std::int32_t symbol = 0; symbol < unassigned; ++symbol) {
      const std::int32_t count = tally[static_cast<size_t>(symbol)];
      if (count > 1) return false;
      if (count == 0) lacks_some_symbol = true;
    }
  }
  thread_local std::string record;
  record.clear();
  append_record(record, number, lacks_some_symbol, *this);
  results.append(record);
  return true;
}
