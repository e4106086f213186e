#pragma once
// The shape of a text a writer produces: literal pieces, decimal integer
// fields and choices between literals, for telling whether a text found at
// the end of a file is all of such a text, the start of one (the torn end a
// kill or a full disk leaves), or neither (text the program did not write).
// The one matcher of both the results file's lines and the history log's
// blocks.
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
  // Adds one of `choices`, literal texts (an empty one makes the piece
  // optional). The longest that the text begins with is taken. REQUIRES:
  // taking it never fails where a shorter one would match.
  LineShape& one_of(std::vector<std::string> choices);

  // How `text` stands to the texts of this shape. On kWhole, `fields` (if
  // given) gets the text of each number and choice, in order, as views
  // into `text`.
  TextMatch match(std::string_view text, std::vector<std::string_view>* fields = nullptr) const;

 private:
  enum class Kind { kText, kNumber, kChoice };
  struct Piece {
    Kind kind;
    std::vector<std::string> literals;  // one for kText, the choices for kChoice
    std::int64_t max = 0;               // for kNumber
  };
  std::vector<Piece> pieces_;
};
