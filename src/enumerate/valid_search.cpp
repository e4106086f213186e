// Depth-first search over the links, most significant digit first, with a
// bit mask of the symbols used at each node.
#include "enumerate/valid_search.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <utility>

#include "enumerate/combination_index.h"

namespace {

constexpr int kMaxSymbols = 64;
// Models with more valid paintings below the period are not listed.
constexpr size_t kMaxListed = size_t{1} << 20;

std::uint64_t symbols_from(int first, int symbol_count) {
  const std::uint64_t all =
      symbol_count == kMaxSymbols ? ~std::uint64_t{0} : (std::uint64_t{1} << symbol_count) - 1;
  return first >= kMaxSymbols ? 0 : all & (~std::uint64_t{0} << first);
}

}  // namespace

bool ValidSearch::applies_to(const cPainter& painter) {
  const std::int64_t symbols = painter.symbol_count;
  if (symbols < 1 || symbols > kMaxSymbols) return false;
  if (static_cast<size_t>(symbols) != painter.symbols.size()) return false;
  if (painter.links.empty()) return false;
  for (const cNode& node : painter.nodes) {
    for (std::int32_t link : node.links) {
      if (link < 0 || static_cast<size_t>(link) >= painter.links.size()) return false;
    }
  }
  std::int64_t period = 1;
  for (size_t i = 0; i < painter.links.size(); ++i) {
    if (period > std::numeric_limits<std::int64_t>::max() / symbols) return false;
    period *= symbols;
  }
  return true;
}

ValidSearch::ValidSearch(const cPainter& painter)
    : symbol_count_(painter.symbol_count),
      link_count_(static_cast<int>(painter.links.size())),
      powers_(digit_powers(painter)),
      link_nodes_(painter.links.size()),
      used_(painter.nodes.size(), 0),
      placed_(painter.links.size(), -1),
      bound_(painter.links.size() + 1, 0),
      untried_(painter.links.size(), 0) {
  period_ = powers_.back();
  for (size_t node = 0; node < painter.nodes.size(); ++node) {
    for (std::int32_t link : painter.nodes[node].links) {
      std::vector<int>& listed_at = link_nodes_[static_cast<size_t>(link)];
      // A node that lists a link twice always sees its symbol twice.
      if (std::find(listed_at.begin(), listed_at.end(), node) != listed_at.end()) {
        never_valid_ = true;
      }
      listed_at.push_back(static_cast<int>(node));
    }
  }
}

std::uint64_t ValidSearch::free_symbols(int link) const {
  std::uint64_t used = 0;
  for (int node : link_nodes_[static_cast<size_t>(link)]) used |= used_[static_cast<size_t>(node)];
  return ~used;
}

void ValidSearch::place(int link, int symbol) {
  placed_[static_cast<size_t>(link)] = symbol;
  for (int node : link_nodes_[static_cast<size_t>(link)]) {
    used_[static_cast<size_t>(node)] |= std::uint64_t{1} << symbol;
  }
}

void ValidSearch::lift(int link) {
  const int symbol = placed_[static_cast<size_t>(link)];
  for (int node : link_nodes_[static_cast<size_t>(link)]) {
    used_[static_cast<size_t>(node)] &= ~(std::uint64_t{1} << symbol);
  }
  placed_[static_cast<size_t>(link)] = -1;
}

std::optional<std::int64_t> ValidSearch::first_valid_from(std::int64_t from) {
  if (never_valid_) return std::nullopt;
  // bound_[i]: the digits above link i equal those of the index searched
  // from, so link i may not go below that index's digit i.
  std::vector<char>& bound = bound_;
  auto digit_of_from = [this](int link) {
    return static_cast<int>((searched_from_ / powers_[static_cast<size_t>(link)]) % symbol_count_);
  };
  // Gives link its candidates, from the links above it: free at its nodes
  // and not below the bound.
  auto enter = [&](int link) {
    const int lowest = bound[static_cast<size_t>(link) + 1] ? digit_of_from(link) : 0;
    untried_[static_cast<size_t>(link)] = free_symbols(link) & symbols_from(lowest, symbol_count_);
  };
  int link = 0;
  if (resumable_ && from == last_found_ + 1) {
    // The search stands at the painting it found last: going on from there
    // gives the next one, as a search from scratch would, without descending
    // through every link again.
    lift(0);
  } else {
    std::fill(used_.begin(), used_.end(), 0);
    std::fill(placed_.begin(), placed_.end(), -1);
    searched_from_ = from;
    bound[static_cast<size_t>(link_count_)] = true;
    link = link_count_ - 1;
    enter(link);
  }
  resumable_ = false;
  while (true) {
    std::uint64_t& untried = untried_[static_cast<size_t>(link)];
    if (untried != 0) {
      const int symbol = std::countr_zero(untried);
      untried &= untried - 1;
      place(link, symbol);
      bound[static_cast<size_t>(link)] =
          static_cast<char>(bound[static_cast<size_t>(link) + 1] && symbol == digit_of_from(link));
      if (link == 0) {
        std::int64_t index = 0;
        for (int i = link_count_ - 1; i >= 0; --i) {
          index = index * symbol_count_ + placed_[static_cast<size_t>(i)];
        }
        resumable_ = true;
        last_found_ = index;
        return index;
      }
      --link;
      enter(link);
    } else {
      // Nothing more fits here: move the link above to its next symbol.
      ++link;
      if (link == link_count_) return std::nullopt;
      lift(link);
    }
  }
}

std::optional<std::int64_t> ValidSearch::next_valid(std::int64_t from) {
  std::int64_t period_start = from - from % period_;
  std::int64_t offset = from % period_;
  if (narrowed_) {
    auto next = std::lower_bound(share_valid_.begin(), share_valid_.end(), offset);
    if (next == share_valid_.end()) {
      if (share_valid_.empty()) return std::nullopt;
      if (period_start > std::numeric_limits<std::int64_t>::max() - period_) return std::nullopt;
      period_start += period_;
      next = share_valid_.begin();
    }
    if (*next > std::numeric_limits<std::int64_t>::max() - period_start) return std::nullopt;
    return period_start + *next;
  }
  while (true) {
    if (std::optional<std::int64_t> found = first_valid_from(offset)) {
      if (*found > std::numeric_limits<std::int64_t>::max() - period_start) return std::nullopt;
      return period_start + *found;
    }
    if (offset == 0) return std::nullopt;  // no valid painting at all
    if (period_start > std::numeric_limits<std::int64_t>::max() - period_) return std::nullopt;
    period_start += period_;
    offset = 0;
  }
}

const std::vector<std::int64_t>* ValidList::get(ValidSearch& search) {
  std::call_once(listed_, [this, &search] {
    std::vector<std::int64_t> valid;
    for (std::int64_t from = 0; from < search.period() && valid.size() <= kMaxListed;) {
      const std::optional<std::int64_t> found = search.first_valid_from(from);
      if (!found) break;
      valid.push_back(*found);
      from = *found + 1;
    }
    if (valid.size() <= kMaxListed) {
      valid.shrink_to_fit();
      valid_ = std::move(valid);
    }
  });
  return valid_ ? &*valid_ : nullptr;
}

bool ValidSearch::restrict_to_share(int stride, int remainder, ValidList& list) {
  if (stride < 1 || remainder < 0 || remainder >= stride) return false;
  if (period_ % stride != 0) return false;
  const std::vector<std::int64_t>* valid = list.get(*this);
  if (valid == nullptr) return false;
  auto in_share = [stride, remainder](std::int64_t index) { return index % stride == remainder; };
  share_valid_.clear();
  share_valid_.reserve(static_cast<size_t>(std::count_if(valid->begin(), valid->end(), in_share)));
  std::copy_if(valid->begin(), valid->end(), std::back_inserter(share_valid_), in_share);
  narrowed_ = true;
  return true;
}
