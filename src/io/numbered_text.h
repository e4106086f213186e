#pragma once
// A text made of a head, a decimal number and a tail, kept whole and changed
// in place: the text of a save point (a progress line, a history block),
// whose number is the thread's position.
//
// The position moves forward by one same step from save point to save point,
// so the step is added to the digits where they stand, which costs far less
// than writing the number anew and the text again; the text is then copied
// out whole. The digits are always those a default stream writes.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

class NumberedText {
 public:
  NumberedText(std::string_view head, std::int64_t number, std::string_view tail);

  // Makes the number `number`. From a number at or above zero to a larger
  // one the difference is added to the digits; any other change writes them
  // anew.
  void set_number(std::int64_t number) {
    if (number != number_) change_number(number);
  }
  std::int64_t number() const { return number_; }

  // Moves the number on by the difference last added to it, where that
  // fits; false when it does not or none was added yet. A text copied just
  // after its digits changed waits for them (the processor cannot pass its
  // small stores on to the copy's wide loads): advancing to the number
  // expected next right after a copy has them written long before the next.
  bool advance_by_last_step() {
    if (number_ < 0 || step_ == 0 ||
        step_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - number_)) {
      return false;
    }
    add(step_);
    number_ += static_cast<std::int64_t>(step_);
    return true;
  }

  // Keeps the first `length` bytes of the tail (at most its length).
  void keep_tail(size_t length) { text_.resize(number_end_ + length); }
  void append_to_tail(std::string_view text) { text_.append(text); }
  // Writes `text` over the tail's bytes from `at` on, which must all exist.
  void overwrite_tail(size_t at, std::string_view text) {
    std::memcpy(text_.data() + number_end_ + at, text.data(), text.size());
  }

  std::string_view text() const {
    return std::string_view(text_).substr(static_cast<size_t>(first_));
  }
  // Where in text() the number ends.
  size_t number_end() const { return static_cast<size_t>(number_end_ - first_); }

 private:
  // The longest number: "-9223372036854775808".
  static constexpr int kMaxDigits = 20;

  // Digits added at once by add_word.
  static constexpr int kWordDigits = 8;

  void change_number(std::int64_t number);
  void write(std::int64_t number);
  void add(std::uint64_t difference);
  void learn_step(std::uint64_t difference);
  void carry_into(int at);
  void set_digits_first(int digits_first);

  // text_ holds kMaxDigits bytes of room in front, then the head, the digits
  // ending at number_end_, and the tail; the text starts at first_. A longer
  // number moves the head to the front.
  std::string text_;
  const int head_length_;
  const int number_end_;
  int first_ = 0;
  int digits_first_ = 0;
  std::int64_t number_ = 0;
  // The last difference added, in decimal digits from the lowest; those
  // below step_first_ are zero.
  std::uint64_t step_ = 0;
  char step_digits_[kMaxDigits] = {};
  int step_first_ = 0;
  int step_length_ = 0;
  // Its digits from step_first_ on, a byte each in text order, where they
  // are at most kWordDigits (and the machine stores words lowest byte first),
  // and where in the text the word they are added to starts; -1 otherwise.
  std::uint64_t step_word_ = 0;
  int word_first_ = -1;
};
