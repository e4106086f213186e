/*
 * Splits a text at each newline. An empty text yields no lines, and "a\n\nb" yields "a", "" and
 * "b".
 */
#include "support/text_lines.h"

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
