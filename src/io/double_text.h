#pragma once
// A double as a stream with default settings prints it: std::to_chars in the
// general format with six significant digits, as printf's "%g" does.
//
// Kept for a value that changes little from one call to the next, as the
// progress figure does: the text is kept with the open range of values that
// print it, so that most calls only compare the new value with that range.
// When the value leaves it, the text is made from the value's six rounded
// digits where the rounding is sure (fixed-point notation, the value not
// within a hair of a rounding boundary) and by std::to_chars elsewhere.
#include <string_view>

class DoubleText {
 public:
  // Makes the text that of `value`. True when the text was made again (it
  // may still read the same).
  bool move_to(double value);

  std::string_view text() const { return {text_, static_cast<size_t>(length_)}; }

 private:
  void make(double value);
  bool make_fixed(double value);

  char text_[32] = {'0'};
  int length_ = 1;
  // Every value strictly between these prints as text_; empty at first.
  double low_ = 0;
  double high_ = 0;
};
