#pragma once
// Finds the valid paintings of a painter's model in index order without
// visiting the invalid ones between them.
//
// A backtracking search over the links from the most significant digit (the
// last link) down, keeping per node a mask of the symbols already used, so
// that every branch it enters leads to a valid painting or is cut at once.
// Indices at or past S^L repeat the paintings below it, so the search works
// on the remainder and `next_valid` adds the period back. A search from just
// past the painting it found last goes on from where it stopped.
//
// A search can be narrowed to one thread's share, the indices with one
// remainder modulo the stride. The share does not make the search cheaper
// (the remainder is fixed by the lowest links, which the search places last,
// so every share's search goes through the same branches above them).
// Instead, the valid paintings below the period are listed once per run
// (ValidList) and shared by all the searches over its model; each narrowed
// search keeps the list of its own share and looks the next one up there.
// Listing costs about one share's search, so the list saves a complete run
// seven of its eight searches, 30% of their instructions:
// bench/share-instructions (figures in bench/notes/valid-list.md).
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "model/painter.h"

class ValidSearch;

// The valid paintings of one model below its period, ascending: listed by
// the first search that asks and shared by the others, so that a run's
// threads search through the period once between them, not once each.
// REQUIRES: every search that asks is over the same model.
class ValidList {
 public:
  // The list, made by `search` on the first call (a call meanwhile waits for
  // it); nullptr where the model has too many valid paintings to list.
  const std::vector<std::int64_t>* get(ValidSearch& search);

 private:
  std::once_flag listed_;
  std::optional<std::vector<std::int64_t>> valid_;
};

class ValidSearch {
 public:
  // True when the search gives exactly the check's verdicts for this model:
  // 1 to 64 symbols, at least one link, every node's links in range, and the
  // number of combinations representable in a signed 64-bit integer.
  static bool applies_to(const cPainter& painter);

  explicit ValidSearch(const cPainter& painter);

  // The number of combinations, S^L.
  std::int64_t period() const { return period_; }

  // The smallest valid index in [from, period), if any (0 <= from < period),
  // in any share.
  std::optional<std::int64_t> first_valid_from(std::int64_t from);

  // The smallest index >= from (from >= 0) whose painting is valid, and that
  // lies in the share once narrowed to one, if one fits in a signed 64-bit
  // integer.
  std::optional<std::int64_t> next_valid(std::int64_t from);

  // From now on next_valid finds only indices i with i mod stride ==
  // remainder (stride >= 1, 0 <= remainder < stride). Possible when the
  // stride divides the period (then every period holds the same share of
  // its remainders) and the model has at most 2^20 valid paintings below
  // the period. Gives false, and leaves the search as it was, otherwise.
  // The paintings are taken from `list`, which the first call lists.
  bool restrict_to_share(int stride, int remainder, ValidList& list);

 private:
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
  // Per link: the symbols not yet tried at the search's current place.
  std::vector<std::uint64_t> untried_;
  // Where the search stands after a find: the index it searched from and the
  // painting it found.
  std::int64_t searched_from_ = 0;
  std::int64_t last_found_ = 0;
  bool resumable_ = false;
  // Narrowed to a share: its valid indices below the period, ascending.
  bool narrowed_ = false;
  std::vector<std::int64_t> share_valid_;
};
