// Shapes matched piece by piece: a number field takes every digit in its
// way, which the literal after it, not starting with a digit, never wants; a
// choice takes the longest of its texts that the text begins with.
#include "text/line_shape.h"

#include <utility>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TextMatch match_decimal(std::string_view text, std::int64_t max) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty()) return TextMatch::kStart;
  // append_decimal writes no leading zero, and no minus before a zero.
  if (digits[0] == '0' && (negative || digits.size() > 1)) return TextMatch::kNone;
  const std::uint64_t limit = static_cast<std::uint64_t>(max) + (negative ? 1 : 0);
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return TextMatch::kNone;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return TextMatch::kNone;
    value = value * 10 + digit;
  }
  return TextMatch::kWhole;
}

LineShape& LineShape::text(std::string_view literal) {
  pieces_.push_back({Kind::kText, {std::string(literal)}, 0});
  return *this;
}

LineShape& LineShape::number(std::int64_t max) {
  pieces_.push_back({Kind::kNumber, {}, max});
  return *this;
}

LineShape& LineShape::one_of(std::vector<std::string> choices) {
  pieces_.push_back({Kind::kChoice, std::move(choices), 0});
  return *this;
}

TextMatch LineShape::match(std::string_view text, std::vector<std::string_view>* fields) const {
  if (fields != nullptr) fields->clear();
  for (const Piece& piece : pieces_) {
    if (piece.kind == Kind::kChoice) {
      const std::string* taken = nullptr;
      for (const std::string& choice : piece.literals) {
        if (text.size() < choice.size()) {
          if (std::string_view(choice).starts_with(text)) return TextMatch::kStart;
        } else if (text.starts_with(choice) &&
                   (taken == nullptr || choice.size() > taken->size())) {
          taken = &choice;
        }
      }
      if (taken == nullptr) return TextMatch::kNone;
      if (fields != nullptr) fields->push_back(text.substr(0, taken->size()));
      text.remove_prefix(taken->size());
      continue;
    }
    if (piece.kind == Kind::kText) {
      const std::string_view literal = piece.literals.front();
      if (text.size() < literal.size()) {
        return literal.starts_with(text) ? TextMatch::kStart : TextMatch::kNone;
      }
      if (!text.starts_with(literal)) return TextMatch::kNone;
      text.remove_prefix(literal.size());
      continue;
    }
    size_t end = text.starts_with('-') ? 1 : 0;
    while (end < text.size() && is_digit(text[end])) ++end;
    const TextMatch number = match_decimal(text.substr(0, end), piece.max);
    if (number == TextMatch::kNone) return TextMatch::kNone;
    if (end == text.size()) {
      // The text ends in the field: more digits or the rest may follow.
      if (number == TextMatch::kWhole && &piece == &pieces_.back()) {
        if (fields != nullptr) fields->push_back(text);
        return TextMatch::kWhole;
      }
      return TextMatch::kStart;
    }
    if (number != TextMatch::kWhole) return TextMatch::kNone;
    if (fields != nullptr) fields->push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return text.empty() ? TextMatch::kWhole : TextMatch::kNone;
}
