#pragma once
// The painting model: one worker object per thread, holding everything its
// thread needs (resume state, results file and its own copy of the graph).
//
// A painting gives each link one symbol (an index into `symbols`); it is valid
// when every link has a symbol and no node has two links with the same one.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state/logini.h"
#include "sys/append_file.h"

// Names of the graph kinds, indexed by `graph_kind` (in graph_catalogue.cpp).
extern const std::array<std::string, 4> graph_names;
// The kind of the one graph there is, "cGrawitaHedra" (graph_catalogue.cpp).
inline constexpr std::int32_t kGrawitaHedra = 3;

// One link (edge). `value` is the symbol it carries; negative means none.
struct cLink {
  std::int32_t first_node = 0;
  std::int32_t second_node = 0;
  std::int32_t value = -1;
  std::string name;
};

// One node (vertex) with the indices of the links that meet at it.
struct cNode {
  std::vector<std::int32_t> links;
  std::string name;
};

class cPainter : public logini {
 public:
  cPainter() = default;
  cPainter(const cPainter&) = delete;
  cPainter& operator=(const cPainter&) = delete;

  // Loads the built-in graph "cGrawitaHedra": 6 symbols, 7 nodes, 18 links
  // (graph_catalogue.cpp).
  void init_graph();

  // Checks the painting the links carry now, numbering the check from the
  // shared counter; writes the record of a valid painting, or an error line
  // for a link without a symbol, to `results`. True when valid. The check
  // belongs to the enumeration, which owns the counter and the record
  // format: both are defined in enumerate/combination_check.cpp.
  bool check_combination();
  // The same check under a number the caller drew from the counter.
  bool check_numbered_combination(std::int32_t number);

  // The results file, which the logini part's `files` opens and writes out.
  AppendFile& results = files.results();
  std::int32_t symbol_count = 0;
  std::vector<std::string> symbols;
  std::vector<cNode> nodes;
  std::vector<cLink> links;
  std::int32_t graph_kind = 0;
};
