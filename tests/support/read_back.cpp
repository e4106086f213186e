/*
 * Scans the calculator's texts line by line. recorded_indices keeps the index from each line that
 * e2e::parse_record accepts, and history_positions reads the number on the line after each
 * "current pos" label.
 */
#include "support/read_back.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected_files.h"

std::vector<std::int64_t> recorded_indices(std::string_view results) {
  std::vector<std::int64_t> indices;
  size_t start = 0;
  while (start < results.size()) {
    size_t end = results.find('\n', start);
    if (end == std::string_view::npos) end = results.size();
    std::int32_t number = 0;
    std::int64_t index = 0;
    if (e2e::parse_record(results.substr(start, end - start), &number, &index)) {
      indices.push_back(index);
    }
    // A last line without a newline is still tried, and lines that do not parse are skipped rather
    // than ending the scan.
    start = end + 1;
  }
  return indices;
}

std::vector<std::int64_t> history_positions(std::string_view log) {
  constexpr std::string_view kPositionLabel = "current pos\n";
  std::vector<std::int64_t> positions;
  size_t at = 0;
  while (true) {
    // The label is matched together with its newline, so a longer label such as "current position"
    // does not count.
    const bool at_label = log.substr(at).starts_with(kPositionLabel);
    const size_t end = log.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
    if (!at_label) continue;
    const size_t position_end = log.find('\n', at);
    if (position_end == std::string_view::npos) break;
    std::int64_t position = 0;
    const auto [last, error] =
        std::from_chars(log.data() + at, log.data() + position_end, position);
    // An empty line, trailing non-digits or an out-of-range number ends the list instead of being
    // skipped.
    if (error != std::errc{} || last != log.data() + position_end || at == position_end) break;
    positions.push_back(position);
    at = position_end + 1;
  }
  return positions;
}
