/*
 * Checks ValidSearch against the painter's own check. `valid_by_check` tries every index below the
 * period with `assign_digits` and `check_numbered_combination`, while `valid_by_search` asks
 * `next_valid` again and again, each time from just past its last find, until it runs out or
 * passes the period. The tests compare the two on the built-in graph (sampled) and on small
 * three-symbol models. They also cover repetition in later periods, the end of the 64-bit range,
 * graphs `applies_to` refuses, narrowing to one share of a stride, and reuse of one search against
 * fresh ones.
 */
#include "enumerate/valid_search.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "enumerate/combination_index.h"
#include "support/built_in_graph.h"

namespace {

constexpr std::int64_t kPeriod = 101559956668416;  // 6^18
constexpr std::int64_t kFirstValid = 4060219978160;
constexpr std::int64_t kLastValid = 97499736690255;

// Every valid index below the period of `painter`, by the check itself.
std::vector<std::int64_t> valid_by_check(cPainter& painter) {
  const std::vector<std::int64_t> powers = digit_powers(painter);
  std::vector<std::int64_t> valid;
  // The last power bounds the loop, so each index from 0 up to the period is assigned and checked
  // in turn; this is only affordable on the small models.
  for (std::int64_t index = 0; index < powers.back(); ++index) {
    assign_digits(painter, index, powers);
    if (painter.check_numbered_combination(0)) valid.push_back(index);
  }
  // Drops whatever the checks left in `painter.results`.
  painter.results.TEST_discard();
  return valid;
}

// Every index below the period that `search` finds, one after the other.
std::vector<std::int64_t> valid_by_search(ValidSearch& search) {
  std::vector<std::int64_t> valid;
  // Starting each call one past the previous find makes the finds strictly increasing and
  // distinct.
  for (std::int64_t at = 0;; at = valid.back() + 1) {
    std::optional<std::int64_t> next = search.next_valid(at);
    // `next_valid` keeps finding in later periods, so the period, not the search, ends the first
    // pass.
    if (!next || *next >= search.period()) break;
    valid.push_back(*next);
  }
  return valid;
}

std::vector<std::int64_t> valid_by_search(const cPainter& painter) {
  ValidSearch search(painter);
  return valid_by_search(search);
}

// Keeps, in order, the indices congruent to `remainder` modulo `stride`: stride 8, remainder 3
// keeps 11 and 19 but not 12.
std::vector<std::int64_t> in_share(const std::vector<std::int64_t>& valid, int stride,
                                   int remainder) {
  std::vector<std::int64_t> share;
  for (std::int64_t index : valid) {
    if (index % stride == remainder) share.push_back(index);
  }
  return share;
}

// A small model of the painter's own kind, for comparing with the check on
// every index: nodes and links as given, three symbols.
struct SmallModel {
  const char* what;
  std::vector<std::vector<std::int32_t>> node_links;
  int link_count;
};

void load_small_model(cPainter& painter, const SmallModel& model) {
  painter.symbols = {"a", "b", "c"};
  painter.symbol_count = 3;
  painter.nodes.clear();
  for (const auto& links : model.node_links) painter.nodes.push_back(cNode{links, "n"});
  // Every link starts alike, and `link_count` may exceed the links any node lists.
  painter.links.assign(static_cast<size_t>(model.link_count), cLink{0, 0, -1, "l"});
}

}  // namespace

TEST(ValidSearchTest, FindsEveryValidPaintingOfTheBuiltInGraphInOrder) {
  ASSERT_TRUE(ValidSearch::applies_to(built_in_graph()));
  const std::vector<std::int64_t> valid = valid_by_search(built_in_graph());
  ASSERT_EQ(valid.size(), 299520u);
  EXPECT_EQ(valid.front(), kFirstValid);
  EXPECT_EQ(valid.back(), kLastValid);
  // Each one passes the check (a sample: the check is slow by comparison).
  cPainter painter;
  painter.init_graph();
  const std::vector<std::int64_t> powers = digit_powers(painter);
  // Every 997th find is checked, starting with the first.
  for (size_t i = 0; i < valid.size(); i += 997) {
    assign_digits(painter, valid[i], powers);
    EXPECT_TRUE(painter.check_numbered_combination(0)) << valid[i];
  }
  painter.results.TEST_discard();
}

TEST(ValidSearchTest, RepeatsPastThePeriodAndStopsAtTheTopOfTheRange) {
  ValidSearch search(built_in_graph());
  EXPECT_EQ(search.period(), kPeriod);
  EXPECT_EQ(search.next_valid(0), kFirstValid);
  EXPECT_EQ(search.next_valid(kFirstValid), kFirstValid);
  // Just past the last valid index, the next find is the first valid index of the following
  // period.
  EXPECT_EQ(search.next_valid(kLastValid + 1), kPeriod + kFirstValid);
  EXPECT_EQ(search.next_valid(5 * kPeriod + kLastValid), 5 * kPeriod + kLastValid);
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // The top of the 64-bit range lies before the first valid painting of its
  // period, so the last one that fits is the previous period's last.
  const std::int64_t last_period = top - top % kPeriod;
  ASSERT_LT(top % kPeriod, kFirstValid);
  // With those too few to reach the first valid index, the largest fitting find is the last valid
  // index of the period before.
  const std::int64_t last_fitting = last_period - kPeriod + kLastValid;
  EXPECT_EQ(search.next_valid(last_fitting), last_fitting);
  EXPECT_EQ(search.next_valid(last_fitting + 1), std::nullopt);
  EXPECT_EQ(search.next_valid(top), std::nullopt);
}

TEST(ValidSearchTest, AgreesWithTheCheckOnOtherModels) {
  const SmallModel models[] = {
      {"triangle", {{0, 2}, {0, 1}, {1, 2}}, 3},
      {"star of four links, more than symbols", {{0, 1, 2, 3}, {0}, {1}, {2}, {3}}, 4},
      {"path with a link no node lists", {{0}, {0, 1}, {1}}, 4},
      {"a node listing a link twice", {{0, 0}, {1}}, 2},
      {"square with a diagonal", {{0, 3, 4}, {0, 1}, {1, 2, 4}, {2, 3}}, 5},
  };
  for (const SmallModel& model : models) {
    cPainter painter;
    load_small_model(painter, model);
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
  // The node lists link 18, outside the graph's links, so the search could not be exact.
  link_out_of_range.nodes[0].links.push_back(18);
  EXPECT_FALSE(ValidSearch::applies_to(link_out_of_range));

  cPainter no_links;
  no_links.init_graph();
  no_links.links.clear();
  EXPECT_FALSE(ValidSearch::applies_to(no_links));
}

TEST(ValidSearchTest, NarrowedToAShareFindsExactlyThatShare) {
  const std::vector<std::int64_t> all = valid_by_search(built_in_graph());
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const std::int64_t last_period = top - top % kPeriod;
  size_t found = 0;
  // The eight searches below all hand this same list to `restrict_to_share`.
  ValidList list;  // listed by the first search, shared by the others
  for (int remainder = 0; remainder < 8; ++remainder) {
    SCOPED_TRACE("remainder " + std::to_string(remainder));
    ValidSearch search(built_in_graph());
    // True means the search was narrowed to indices congruent to `remainder` modulo 8.
    ASSERT_TRUE(search.restrict_to_share(8, remainder, list));
    const std::vector<std::int64_t> share = valid_by_search(search);
    EXPECT_EQ(share, in_share(all, 8, remainder));
    found += share.size();
    // Past the period, from anywhere, and where the 64-bit range ends.
    EXPECT_EQ(search.next_valid(3 * kPeriod + share.back() + 1), 4 * kPeriod + share.front());
    EXPECT_EQ(search.next_valid(5 * kPeriod + share[100] - 7), 5 * kPeriod + share[100]);
    EXPECT_EQ(search.next_valid(last_period - kPeriod + share.back()),
              last_period - kPeriod + share.back());
    EXPECT_EQ(search.next_valid(last_period - kPeriod + share.back() + 1), std::nullopt);
    EXPECT_EQ(search.next_valid(top), std::nullopt);
  }
  // The eight shares are disjoint, so their sizes adding up to all finds means they cover every
  // valid index.
  EXPECT_EQ(found, all.size());
}

TEST(ValidSearchTest, NarrowsOnlyWhereEveryPeriodHoldsTheSameShare) {
  const SmallModel models[] = {
      {"square with a diagonal", {{0, 3, 4}, {0, 1}, {1, 2, 4}, {2, 3}}, 5},
      {"path with a link no node lists", {{0}, {0, 1}, {1}}, 4},
      {"a node listing a link twice", {{0, 0}, {1}}, 2},
  };
  for (const SmallModel& model : models) {
    cPainter painter;
    load_small_model(painter, model);
    const std::vector<std::int64_t> all = valid_by_check(painter);
    const std::int64_t period = ValidSearch(painter).period();
    for (int stride = 1; stride <= 30; ++stride) {
      SCOPED_TRACE(std::string(model.what) + ", stride " + std::to_string(stride));
      for (int remainder = 0; remainder < stride; ++remainder) {
        ValidSearch search(painter);
        ValidList list;
        const bool narrowed = search.restrict_to_share(stride, remainder, list);
        // Narrowing happens exactly when the stride divides the period, so every period holds the
        // same share; otherwise the search stays whole and finds every valid index.
        ASSERT_EQ(narrowed, period % stride == 0);
        EXPECT_EQ(valid_by_search(search), narrowed ? in_share(all, stride, remainder) : all);
      }
    }
    ValidSearch search(painter);
    ValidList list;
    // Stride 0, a remainder equal to the stride, and a negative remainder are all refused.
    EXPECT_FALSE(search.restrict_to_share(0, 0, list));
    EXPECT_FALSE(search.restrict_to_share(3, 3, list));
    EXPECT_FALSE(search.restrict_to_share(3, -1, list));
  }
}

TEST(ValidSearchTest, GoingOnFromTheLastFindGivesWhatAFreshSearchGives) {
  // One search asked again and again, from just past its last find (where
  // it goes on from there) and from anywhere else, against a fresh search.
  ValidSearch reused(built_in_graph());
  // A fixed seed keeps the sequence of starting points the same on every run.
  std::mt19937_64 random(13);
  std::int64_t from = kFirstValid - 1000;
  for (int i = 0; i < 3000; ++i) {
    const std::optional<std::int64_t> found = reused.next_valid(from);
    ASSERT_EQ(found, ValidSearch(built_in_graph()).next_valid(from)) << from;
    ASSERT_TRUE(found);
    // One time in sixteen the next start is a random index in the first two periods; otherwise it
    // is just past the last find, where the reused search goes on from its previous position.
    from = random() % 16 == 0
               ? static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * kPeriod))
               : *found + 1;
  }
}
