#pragma once
// Finds the valid paintings of a painter's model in index order without
// visiting the invalid ones between them.
//
// A backtracking search over the links from the most significant digit (the
// last link) down, keeping per node a mask of the symbols already used, so
// that every branch it enters leads to a valid painting or is cut at once.
// Indices at or past S^L repeat the paintings below it, so the search works
// on the remainder and `next_valid` adds the period back.
#include <cstdint>
#include <optional>
#include <vector>

#include "model/painter.h"

class ValidSearch {
 public:
  // True when the search gives exactly the check's verdicts for this model:
  // 1 to 64 symbols, at least one link, every node's links in range, and the
  // number of combinations representable in a signed 64-bit integer.
  static bool applies_to(const cPainter& painter);

  explicit ValidSearch(const cPainter& painter);

  // The number of combinations, S^L.
  std::int64_t period() const { return period_; }

  // The smallest valid index in [from, period), if any (0 <= from < period).
  std::optional<std::int64_t> first_valid_from(std::int64_t from);

  // The smallest index >= from (from >= 0) whose painting is valid, if one
  // fits in a signed 64-bit integer.
  std::optional<std::int64_t> next_valid(std::int64_t from);

 private:
  bool assignable(int link, int symbol) const;
  std::uint64_t free_symbols(int link) const;
  void place(int link, int symbol);
  void lift(int link);

  int symbol_count_ = 0;
  int link_count_ = 0;
  std::int64_t period_ = 1;
  bool never_valid_ = false;
  std::vector<std::int64_t> powers_;
  std::vector<std::vector<int>> link_nodes_;  // nodes that list each link
  std::vector<std::uint64_t> used_;           // per node: symbols placed
  std::vector<int> placed_;                   // per link: its symbol, or -1
  // Per link: the links above it carry the digits of the index searched from,
  // so this one may not go below its digit either.
  std::vector<char> bound_;
};
