#pragma once
// A line's text against a shape: the line's fixed words with '*' where a
// run of digits goes, as "begin/currpos *" for a results header's line.
#include <string_view>

enum class ShapeMatch {
  kNone,   // not the shape, nor its start
  kStart,  // a proper prefix of the shape: a line cut short
  kWhole,  // the whole shape
};

ShapeMatch match_shape(std::string_view text, std::string_view shape);
