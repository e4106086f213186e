#pragma once
// The shape of a text a writer produces: literal pieces and decimal integer
// fields, for telling whether a text found at the end of a file is all of
// such a text, the start of one (the torn end a kill or a full disk leaves),
// or neither (text the program did not write).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TextMatch {
  kNone,   // not the start of such a text
  kStart,  // the start of one (empty included), not all of it
  kWhole,  // all of one
};

// How `text` stands to the decimal text append_decimal writes for the values
// from -max - 1 to max: all of one value's text (kWhole; it may be the start
// of a longer one too), only the start of one (the empty text or a lone
// minus sign: kStart), or neither (a leading zero, a value out of range, a
// character that is no digit).
TextMatch match_decimal(std::string_view text, std::int64_t max);

class LineShape {
 public:
  // Adds literal text to the shape.
  LineShape& text(std::string_view literal);
  // Adds a decimal field for the values from -max - 1 to max. REQUIRES: the
  // next piece, if any, is literal text that does not begin with a digit.
  LineShape& number(std::int64_t max);

  // How `text` stands to the texts of this shape.
  TextMatch match(std::string_view text) const;

 private:
  struct Piece {
    std::string literal;
    bool is_number = false;
    std::int64_t max = 0;
  };
  std::vector<Piece> pieces_;
};
