#pragma once
// The valid paintings one thread's walk must record: those of its share of
// the indices (one remainder modulo the stride) below S^L, listed by the
// search the walk itself jumps with. The audit judges each record with the
// literal tally instead (record_reading.h); a test holds this list against
// that tally.
#include <cstdint>
#include <optional>
#include <vector>

#include "enumerate/valid_search.h"
#include "model/painter.h"

// The indices i in 0 .. S^L - 1 with i mod stride == remainder whose
// painting is valid, ascending. REQUIRES: stride divides S^L, 0 <= remainder
// < stride, and the model is one ValidSearch lists (the built-in graph is).
// The search takes them from `list`, which the first call lists and the
// other shares over the same model reuse.
inline std::vector<std::int64_t> valid_paintings_of_share(const cPainter& graph, int stride,
                                                          int remainder, ValidList& list) {
  std::vector<std::int64_t> share;
  ValidSearch search(graph);
  if (!search.restrict_to_share(stride, remainder, list)) return share;
  for (std::optional<std::int64_t> next = search.next_valid(0); next && *next < search.period();
       next = search.next_valid(*next + 1)) {
    share.push_back(*next);
  }
  return share;
}
