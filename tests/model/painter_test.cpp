/*
 * Tests cPainter's graph model: a fresh painter has only its two file prefixes set and empty
 * tables, and init_graph builds graph kind 3 with six symbols, seven nodes and eighteen links. The
 * graph test cross-checks each link's two end nodes against the link lists the nodes hold.
 */
#include "model/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "state/state_file.h"

TEST(PainterTest, NewPainterIsEmptyWithPrefixesSet) {
  cPainter painter;
  EXPECT_EQ(painter.file_prefixes[0], "current");
  EXPECT_EQ(painter.file_prefixes[1], "log_ini");
  EXPECT_EQ(painter.begin_pos, 0);
  EXPECT_EQ(painter.current_pos, 0);
  EXPECT_EQ(painter.end_pos, 0);
  EXPECT_FALSE(painter.results.is_open());
  EXPECT_TRUE(painter.symbols.empty());
  EXPECT_TRUE(painter.nodes.empty());
  EXPECT_TRUE(painter.links.empty());
  // A default link's value is -1, the same value init_graph leaves on every link.
  EXPECT_EQ(cLink{}.value, -1);
  EXPECT_EQ(graph_names[3], "cGrawitaHedra");
}

TEST(PainterTest, GraphIsTheCentredOctahedron) {
  cPainter painter;
  painter.init_graph();
  EXPECT_EQ(painter.graph_kind, 3);
  EXPECT_EQ(painter.symbol_count, 6);
  EXPECT_EQ(painter.symbols, (std::vector<std::string>{"M", "V", "N", "T", "F", "U"}));
  ASSERT_EQ(painter.nodes.size(), 7u);
  ASSERT_EQ(painter.links.size(), 18u);
  // The state file's bound on a position is the number of paintings.
  std::int64_t paintings = 1;
  // Six symbols on eighteen links give 6^18 = 101559956668416 paintings.
  for (size_t link = 0; link < painter.links.size(); ++link) paintings *= painter.symbol_count;
  EXPECT_EQ(paintings, kLastPosition);

  std::string node_names;
  std::vector<size_t> degrees;
  for (const cNode& node : painter.nodes) {
    node_names += node.name;
    degrees.push_back(node.links.size());
  }
  EXPECT_EQ(node_names, "XABCDZO");
  // O, the last node, lies on a link to each of the other six; every other node has five links.
  EXPECT_EQ(degrees, (std::vector<size_t>{5, 5, 5, 5, 5, 5, 6}));
  EXPECT_EQ(painter.nodes[6].links, (std::vector<std::int32_t>{12, 13, 14, 15, 16, 17}));
  // Node A lists XA, AB, DA, AZ and AO by their indices, in ascending order.
  EXPECT_EQ(painter.nodes[1].links, (std::vector<std::int32_t>{0, 4, 7, 8, 14}));

  const char* const names[] = {"XA", "XB", "XC", "XD", "AB", "BC", "CD", "DA", "AZ",
                               "BZ", "CZ", "DZ", "XO", "BO", "AO", "DO", "CO", "ZO"};
  for (size_t i = 0; i < painter.links.size(); ++i) {
    const cLink& link = painter.links[i];
    EXPECT_EQ(link.name, names[i]);
    EXPECT_EQ(link.value, -1);
    // A link is listed by exactly its two end nodes, whose names make its own.
    std::string listed_by;
    for (const cNode& node : painter.nodes) {
      // Requiring exactly one occurrence also catches a node listing the same link twice.
      if (std::count(node.links.begin(), node.links.end(), static_cast<std::int32_t>(i)) == 1) {
        listed_by += node.name;
      }
    }
    std::string ends = painter.nodes[static_cast<size_t>(link.first_node)].name +
                       painter.nodes[static_cast<size_t>(link.second_node)].name;
    EXPECT_EQ(ends, link.name);
    // Sorting makes the comparison ignore order: link DA, listed by A then D, gives "AD" on both
    // sides.
    std::sort(ends.begin(), ends.end());
    std::sort(listed_by.begin(), listed_by.end());
    EXPECT_EQ(listed_by, ends) << "link " << link.name;
  }
}

TEST(PainterTest, PaintersHoldSeparateModels) {
  cPainter first;
  cPainter second;
  first.init_graph();
  second.init_graph();
  first.links[5].value = 2;
  EXPECT_EQ(second.links[5].value, -1);
}
