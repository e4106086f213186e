// The list of valid paintings the audit expects comes from the search the
// walk jumps with; here it is held against the audit's own literal tally
// over sample windows of every share, and against the known total.
#include "check/share_paintings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "check/record_reading.h"
#include "support/built_in_graph.h"

namespace {

constexpr std::int64_t kPeriod = 101559956668416;  // 6^18
constexpr int kStride = 8;

bool valid_by_tally(std::int64_t index) {
  const cPainter& graph = built_in_graph();
  std::vector<int> symbols(graph.links.size());
  for (int& symbol : symbols) {
    symbol = static_cast<int>(index % graph.symbol_count);
    index /= graph.symbol_count;
  }
  // A valid painting is a sound record with the flag or without it.
  return painting_fault(graph, symbols, false).empty() ||
         painting_fault(graph, symbols, true).empty();
}

TEST(SharePaintings, AllSharesTogetherHoldEveryValidPaintingOnce) {
  ValidList valid_list;
  size_t total = 0;
  for (int remainder = 0; remainder < kStride; ++remainder) {
    const std::vector<std::int64_t> share =
        valid_paintings_of_share(built_in_graph(), kStride, remainder, valid_list);
    EXPECT_TRUE(std::is_sorted(share.begin(), share.end()));
    for (const std::int64_t index : share) {
      ASSERT_EQ(index % kStride, remainder);
      ASSERT_LT(index, kPeriod);
    }
    total += share.size();
  }
  EXPECT_EQ(total, 299520u);
}

// Windows around paintings the list holds, spread over it (valid paintings
// come in clusters, so these hold others too), and fixed windows at both
// ends of the period and in its middle: the list holds exactly what the
// tally finds there.
TEST(SharePaintings, MatchTheLiteralTallyOverSampleWindows) {
  ValidList valid_list;
  constexpr std::int64_t kWindow = std::int64_t{1} << 18;
  size_t found = 0;
  for (int remainder = 0; remainder < kStride; ++remainder) {
    const std::vector<std::int64_t> share =
        valid_paintings_of_share(built_in_graph(), kStride, remainder, valid_list);
    ASSERT_FALSE(share.empty());
    std::vector<std::int64_t> starts = {0, 50000000000000, kPeriod - kWindow};
    for (const size_t at : {size_t{0}, share.size() / 4, share.size() / 2, share.size() - 1}) {
      starts.push_back(std::max<std::int64_t>(share[at] - kWindow / 2, 0));
    }
    for (const std::int64_t start : starts) {
      std::vector<std::int64_t> by_tally;
      for (std::int64_t index = start + ((remainder - start % kStride) + kStride) % kStride;
           index < start + kWindow; index += kStride) {
        if (valid_by_tally(index)) by_tally.push_back(index);
      }
      const std::vector<std::int64_t> listed(
          std::lower_bound(share.begin(), share.end(), start),
          std::lower_bound(share.begin(), share.end(), start + kWindow));
      EXPECT_EQ(listed, by_tally) << "share " << remainder << ", window from " << start;
      found += by_tally.size();
    }
  }
  // More than the paintings the windows are centred on.
  EXPECT_GT(found, 32u);
}

}  // namespace
