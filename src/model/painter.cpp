// The process-wide table of graph kind names.
#include "model/painter.h"

const std::array<std::string, 4> graph_names = {"cTetraHedra", "cOctaHedra", "cPentaHedra",
                                                "cGrawitaHedra"};
