#include "enumerate/combination_check.h"

#include <string>

#include "state/decimal_text.h"

std::atomic<std::int32_t> combination_count{0};

namespace {

std::int32_t wrap_to_int32(std::uint64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

std::int32_t draw_check_numbers(std::uint64_t count) {
  const std::int32_t before = combination_count.fetch_add(wrap_to_int32(count));
  return wrap_to_int32(static_cast<std::uint32_t>(before) + count);
}

bool cPainter::check_combination() { return check_numbered_combination(draw_check_numbers(1)); }

bool cPainter::check_numbered_combination(std::int32_t number) {
  const std::int32_t unassigned = symbol_count;
  thread_local std::vector<std::int32_t> tally;
  tally.resize(static_cast<size_t>(unassigned) + 1);
  bool lacks_some_symbol = false;
  for (const cNode& node : nodes) {
    std::fill(tally.begin(), tally.end(), 0);
    for (std::int32_t link : node.links) {
      const std::int32_t value = links[static_cast<size_t>(link)].value;
      ++tally[static_cast<size_t>(value < 0 ? unassigned : value)];
    }
    if (tally[static_cast<size_t>(unassigned)] != 0) {
      thread_local std::string line;
      line.assign("\ncombination ");
      append_decimal(line, number);
      line += ") error not attributed link found\n";
      results.append(line);
      return false;
    }
    for (std::int32_t symbol = 0; symbol < unassigned; ++symbol) {
      const std::int32_t count = tally[static_cast<size_t>(symbol)];
      if (count > 1) return false;
      if (count == 0) lacks_some_symbol = true;
    }
  }
  thread_local std::string record;
  record.assign(1, '\n');
  append_decimal(record, number);
  record += ") ";
  if (lacks_some_symbol) record += "NOT ALL SYMBOLS USED |";
  for (const cLink& link : links) {
    record += "name ";
    record += link.name;
    record += " a = ";
    record += symbols[static_cast<size_t>(link.value)];
    record += " | ";
  }
  results.append(record);
  return true;
}

std::vector<std::int64_t> digit_powers(const cPainter& painter) {
  std::vector<std::int64_t> powers{1};
  std::uint64_t power = 1;
  for (size_t i = 0; i < painter.links.size(); ++i) {
    power *= static_cast<std::uint64_t>(painter.symbol_count);
    powers.push_back(static_cast<std::int64_t>(power));
  }
  return powers;
}

void assign_digits(cPainter& painter, std::int64_t index, const std::vector<std::int64_t>& powers) {
  const size_t link_count = painter.links.size();
  for (size_t i = 0; i < link_count; ++i) {
    painter.links[i].value = static_cast<std::int32_t>((index % powers[i + 1]) / powers[i]);
  }
}

bool is_whole_record(std::string_view text, const cPainter& painter) {
  auto take = [&text](std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
  };
  take("-");
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return false;
  text.remove_prefix(digits);
  if (!take(") ")) return false;
  take("NOT ALL SYMBOLS USED |");
  for (const cLink& link : painter.links) {
    if (!take("name ") || !take(link.name) || !take(" a = ")) return false;
    bool matched = false;
    for (const std::string& symbol : painter.symbols) {
      if (text.starts_with(symbol) && text.substr(symbol.size()).starts_with(" | ")) {
        text.remove_prefix(symbol.size() + 3);
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return text.empty();
}

size_t whole_results_length(std::string_view tail, bool from_start, const cPainter& painter) {
  const size_t last_newline = tail.rfind('\n');
  if (last_newline == std::string_view::npos && !from_start) return tail.size();
  const size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const std::string_view last_line = tail.substr(line_start);
  if (last_line.empty() || is_whole_record(last_line, painter)) return tail.size();
  return line_start;
}
