#pragma once
// A double as a stream with default settings prints it: std::to_chars in the
// general format with six significant digits, as printf's "%g" does.
//
// Kept for a value that changes little from one call to the next, as the
// progress figure does: the text is kept with the open range of values that
// print it, so that most calls only compare the new value with that range.
// When the value leaves it, the text is made from the value's six rounded
// digits where the rounding is sure (fixed-point notation, the value not
// within a hair of a rounding boundary) and by std::to_chars elsewhere. A
// value that has only grown past the next few figures, as a progress figure
// does line after line, has them counted up in place (step_up): 8% fewer
// instructions per save point, bench/share-instructions.
#include <cstdint>
#include <string_view>

class DoubleText {
 public:
  // Makes the text that of `value`. True when the text was made again (it
  // may still read the same).
  bool move_to(double value) {
    if (low_ < value && value < high_) return false;
    if (!step_up(value)) make(value);
    return true;
  }

  std::string_view text() const { return {text_, static_cast<size_t>(length_)}; }
  // Where text() starts: kReadableBytes bytes can be read from there, for copies of
  // a fixed size.
  const char* padded_text() const { return text_; }
  static constexpr size_t kReadableBytes = 32;

 private:
  void make(double value);
  bool make_fixed(double value);
  bool step_up(double value);
  int digit_position(int digit) const;
  void set_length();

  // In fixed-point notation text_ holds all six digits, trailing zeros too:
  // the printed text is its first length_ bytes.
  char text_[kReadableBytes] = {'0'};
  int length_ = 1;
  // Every value strictly between these prints as text_; empty at first.
  double low_ = 0;
  double high_ = 0;
  // The fixed-point text's six digits as a number (0 for any other text),
  // the scale that gives them, where in text_ the first digit stands and
  // how many digits come before the point (0: none, the text is "0.0...").
  std::int64_t digits_ = 0;
  double scale_ = 1;
  int first_digit_ = 0;
  int whole_digits_ = 0;
};
