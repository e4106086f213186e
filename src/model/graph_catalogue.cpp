// The graph kinds' names and the one graph the program knows: an octahedron
// (poles X and Z, equator A, B, C, D) with a centre node O joined to all six
// corners.
#include "model/painter.h"

const std::array<std::string, 4> graph_names = {"cTetraHedra", "cOctaHedra", "cPentaHedra",
                                                "cGrawitaHedra"};

namespace {

const char* const kSymbols[] = {"M", "V", "N", "T", "F", "U"};

struct NodeEntry {
  const char* name;
  std::vector<std::int32_t> links;
};

// Each node lists its links in this order; the check tallies them so.
const NodeEntry kNodes[] = {
    {"X", {0, 1, 2, 3, 12}},         {"A", {0, 4, 7, 8, 14}},  {"B", {1, 4, 5, 9, 13}},
    {"C", {2, 5, 6, 10, 16}},        {"D", {3, 6, 7, 11, 15}}, {"Z", {8, 9, 10, 11, 17}},
    {"O", {12, 13, 14, 15, 16, 17}},
};

struct LinkEntry {
  const char* name;
  std::int32_t first_node;
  std::int32_t second_node;
};

// Link i is digit i of a combination index and entry i of a record.
const LinkEntry kLinks[] = {
    {"XA", 0, 1}, {"XB", 0, 2}, {"XC", 0, 3}, {"XD", 0, 4}, {"AB", 1, 2}, {"BC", 2, 3},
    {"CD", 3, 4}, {"DA", 4, 1}, {"AZ", 1, 5}, {"BZ", 2, 5}, {"CZ", 3, 5}, {"DZ", 4, 5},
    {"XO", 0, 6}, {"BO", 2, 6}, {"AO", 1, 6}, {"DO", 4, 6}, {"CO", 3, 6}, {"ZO", 5, 6},
};

}  // namespace

void cPainter::init_graph() {
  graph_kind = kGrawitaHedra;
  symbols.clear();
  for (const char* symbol : kSymbols) symbols.emplace_back(symbol);
  symbol_count = static_cast<std::int32_t>(symbols.size());
  for (const NodeEntry& node : kNodes) nodes.push_back(cNode{node.links, node.name});
  for (const LinkEntry& link : kLinks) {
    links.push_back(cLink{link.first_node, link.second_node, -1, link.name});
  }
}
