// The search lists every valid painting once per ValidList; each share takes
// its own from that list.
#include "check/share_paintings.h"

#include <optional>

#include "enumerate/valid_search.h"

std::vector<std::int64_t> valid_paintings_of_share(const cPainter& graph, int stride, int remainder,
                                                   ValidList& list) {
  std::vector<std::int64_t> share;
  ValidSearch search(graph);
  if (!search.restrict_to_share(stride, remainder, list)) return share;
  for (std::optional<std::int64_t> next = search.next_valid(0); next && *next < search.period();
       next = search.next_valid(*next + 1)) {
    share.push_back(*next);
  }
  return share;
}
