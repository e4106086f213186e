// Index to digits by the literal formula, so that negative indices give the
// same (unassigned) digits as the one-by-one walk always gave.
#include "enumerate/combination_index.h"

// For S = 3 and two links this gives {1, 3, 9}. Unsigned multiplication wraps modulo 2^64 instead
// of overflowing signed.
std::vector<std::int64_t> digit_powers(const cPainter& painter) {
  std::vector<std::int64_t> powers{1};
  std::uint64_t power = 1;
  for (size_t i = 0; i < painter.links.size(); ++i) {
    power *= static_cast<std::uint64_t>(painter.symbol_count);
    powers.push_back(static_cast<std::int64_t>(power));
  }
  return powers;
}

void assign_digits(cPainter& painter, std::int64_t index, const std::vector<std::int64_t>& powers) {
  const size_t link_count = painter.links.size();
  for (size_t i = 0; i < link_count; ++i) {
    // For S = 3 and index 7, link 0 gets (7 % 3) / 1 = 1 and link 1 gets (7 % 9) / 3 = 2. Index -1
    // gives link 0 the value -1.
    painter.links[i].value = static_cast<std::int32_t>((index % powers[i + 1]) / powers[i]);
  }
}

std::int64_t walk_remainder(std::int64_t value, std::int64_t stride) {
  // C++ % truncates toward zero, so -7 % 3 is -1, which becomes 2.
  const std::int64_t remainder = value % stride;
  return remainder < 0 ? remainder + stride : remainder;
}

bool on_walk(std::int64_t index, std::int64_t first, std::int64_t stride) {
  return walk_remainder(index, stride) == walk_remainder(first, stride);
}

std::int64_t walk_index_at_or_above(std::int64_t index, std::int64_t first, std::int64_t stride) {
  // For index 11, first 2 and stride 4, the remainders are 3 and 2. The gap (2 - 3) wraps to 3,
  // giving 14.
  return index +
         walk_remainder(walk_remainder(first, stride) - walk_remainder(index, stride), stride);
}
