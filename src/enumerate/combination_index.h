#pragma once
// A combination index and the painting it stands for: link i carries digit i
// of the index written in base S (the number of symbols), least significant
// digit first.
#include <cstdint>
#include <vector>

#include "model/painter.h"

// S^0 .. S^L for the painter's S symbols and L links, in wrapping 64-bit
// arithmetic; the last one is the number of combinations.
std::vector<std::int64_t> digit_powers(const cPainter& painter);

// Gives link i the symbol digit i of `index` in base S (from `powers`), by
// (index mod S^(i+1)) div S^i with truncating division: for a negative index
// the digits come out zero or negative, that is unassigned.
void assign_digits(cPainter& painter, std::int64_t index, const std::vector<std::int64_t>& powers);

// A walk: the indices first, first + stride, first + 2 * stride, ... of one
// thread (stride: the thread count), or the save points of one start
// (stride: the save period times the thread count). REQUIRES: stride > 0.

// `value` modulo `stride`, from 0 to stride - 1 also below zero.
std::int64_t walk_remainder(std::int64_t value, std::int64_t stride);
// `index` lies on the walk of `first`: the same remainder.
bool on_walk(std::int64_t index, std::int64_t first, std::int64_t stride);
// How far `to` lies past `from`: to - from in wrapping 64-bit arithmetic,
// which is exact wherever to >= from.
inline std::uint64_t walk_distance(std::int64_t from, std::int64_t to) {
  return static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
}
// on_walk for an index at or after `first`, with one modulo, for the walk's
// inner loop. REQUIRES: index >= first.
inline bool on_walk_after(std::int64_t index, std::int64_t first, std::int64_t stride) {
  return walk_distance(first, index) % static_cast<std::uint64_t>(stride) == 0;
}
// `index` + steps * stride, in wrapping 64-bit arithmetic.
inline std::int64_t walk_advance(std::int64_t index, std::uint64_t steps, std::uint64_t stride) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(index) + steps * stride);
}
// How many of index, index + stride, ... lie below end. REQUIRES: index < end.
inline std::uint64_t walk_count_below(std::int64_t index, std::int64_t end, std::uint64_t stride) {
  const std::uint64_t distance = walk_distance(index, end);
  return distance / stride + (distance % stride != 0 ? 1 : 0);
}
// The first index of the walk of `first` at or above `index`.
std::int64_t walk_index_at_or_above(std::int64_t index, std::int64_t first, std::int64_t stride);
