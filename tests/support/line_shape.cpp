/*
 * Matches a line against a shape in one pass, where each '*' takes the longest run of at least one
 * digit.
 */
#include "support/line_shape.h"

#include <string_view>

ShapeMatch match_shape(std::string_view text, std::string_view shape) {
  size_t at = 0;
  for (const char part : shape) {
    // The text has run out while the shape goes on: "begin/cur" against "begin/currpos *" gives
    // kStart.
    if (at == text.size()) return ShapeMatch::kStart;
    if (part == '*') {
      const size_t digits = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == digits) return ShapeMatch::kNone;
      continue;
    }
    if (text[at++] != part) return ShapeMatch::kNone;
  }
  return at == text.size() ? ShapeMatch::kWhole : ShapeMatch::kNone;
}
