#include "enumerate/valid_search.h"

#include <gtest/gtest.h>

#include <limits>

#include "enumerate/combination_index.h"

namespace {

constexpr std::int64_t kPeriod = 101559956668416;  // 6^18
constexpr std::int64_t kFirstValid = 4060219978160;
constexpr std::int64_t kLastValid = 97499736690255;

cPainter& built_in_graph() {
  static cPainter painter;
  if (painter.links.empty()) painter.init_graph();
  return painter;
}

// Every valid index below the period of `painter`, by the check itself.
std::vector<std::int64_t> valid_by_check(cPainter& painter) {
  const std::vector<std::int64_t> powers = digit_powers(painter);
  std::vector<std::int64_t> valid;
  for (std::int64_t index = 0; index < powers.back(); ++index) {
    assign_digits(painter, index, powers);
    if (painter.check_numbered_combination(0)) valid.push_back(index);
  }
  painter.results.discard();
  return valid;
}

std::vector<std::int64_t> valid_by_search(const cPainter& painter) {
  ValidSearch search(painter);
  std::vector<std::int64_t> valid;
  for (std::int64_t at = 0;; at = valid.back() + 1) {
    std::optional<std::int64_t> next = search.next_valid(at);
    if (!next || *next >= search.period()) break;
    valid.push_back(*next);
  }
  return valid;
}

// A small model of the painter's own kind, for comparing with the check on
// every index: nodes and links as given, three symbols.
void load_small_model(cPainter& painter, std::vector<std::vector<std::int32_t>> node_links,
                      int link_count) {
  painter.symbols = {"a", "b", "c"};
  painter.symbol_count = 3;
  painter.nodes.clear();
  for (auto& links : node_links) painter.nodes.push_back(cNode{links, "n"});
  painter.links.assign(static_cast<size_t>(link_count), cLink{0, 0, -1, "l"});
}

}  // namespace

TEST(ValidSearchTest, FindsEveryValidPaintingOfTheBuiltInGraphInOrder) {
  ASSERT_TRUE(ValidSearch::applies_to(built_in_graph()));
  const std::vector<std::int64_t> valid = valid_by_search(built_in_graph());
  ASSERT_EQ(valid.size(), 299520u);
  EXPECT_EQ(valid.front(), kFirstValid);
  EXPECT_EQ(valid.back(), kLastValid);
  // Each one passes the check (a sample: the check is slow by comparison).
  cPainter& painter = built_in_graph();
  const std::vector<std::int64_t> powers = digit_powers(painter);
  for (size_t i = 0; i < valid.size(); i += 997) {
    assign_digits(painter, valid[i], powers);
    EXPECT_TRUE(painter.check_numbered_combination(0)) << valid[i];
  }
  painter.results.discard();
}

TEST(ValidSearchTest, RepeatsPastThePeriodAndStopsAtTheTopOfTheRange) {
  ValidSearch search(built_in_graph());
  EXPECT_EQ(search.period(), kPeriod);
  EXPECT_EQ(search.next_valid(0), kFirstValid);
  EXPECT_EQ(search.next_valid(kFirstValid), kFirstValid);
  EXPECT_EQ(search.next_valid(kLastValid + 1), kPeriod + kFirstValid);
  EXPECT_EQ(search.next_valid(5 * kPeriod + kLastValid), 5 * kPeriod + kLastValid);
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // The top of the 64-bit range lies before the first valid painting of its
  // period, so the last one that fits is the previous period's last.
  const std::int64_t last_period = top - top % kPeriod;
  ASSERT_LT(top % kPeriod, kFirstValid);
  const std::int64_t last_fitting = last_period - kPeriod + kLastValid;
  EXPECT_EQ(search.next_valid(last_fitting), last_fitting);
  EXPECT_EQ(search.next_valid(last_fitting + 1), std::nullopt);
  EXPECT_EQ(search.next_valid(top), std::nullopt);
}

TEST(ValidSearchTest, AgreesWithTheCheckOnOtherModels) {
  struct Model {
    const char* what;
    std::vector<std::vector<std::int32_t>> node_links;
    int link_count;
  };
  const Model models[] = {
      {"triangle", {{0, 2}, {0, 1}, {1, 2}}, 3},
      {"star of four links, more than symbols", {{0, 1, 2, 3}, {0}, {1}, {2}, {3}}, 4},
      {"path with a link no node lists", {{0}, {0, 1}, {1}}, 4},
      {"a node listing a link twice", {{0, 0}, {1}}, 2},
      {"square with a diagonal", {{0, 3, 4}, {0, 1}, {1, 2, 4}, {2, 3}}, 5},
  };
  for (const Model& model : models) {
    cPainter painter;
    load_small_model(painter, model.node_links, model.link_count);
    ASSERT_TRUE(ValidSearch::applies_to(painter)) << model.what;
    EXPECT_EQ(valid_by_search(painter), valid_by_check(painter)) << model.what;
  }
}

TEST(ValidSearchTest, DoesNotApplyWhereItCouldNotBeExact) {
  cPainter too_many_combinations;
  too_many_combinations.init_graph();
  too_many_combinations.links.resize(30);  // 6^30 does not fit in 64 bits
  EXPECT_FALSE(ValidSearch::applies_to(too_many_combinations));

  cPainter link_out_of_range;
  link_out_of_range.init_graph();
  link_out_of_range.nodes[0].links.push_back(18);
  EXPECT_FALSE(ValidSearch::applies_to(link_out_of_range));

  cPainter no_links;
  no_links.init_graph();
  no_links.links.clear();
  EXPECT_FALSE(ValidSearch::applies_to(no_links));
}
