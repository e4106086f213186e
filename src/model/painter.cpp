#include "model/painter.h"

const std::array<std::string, 4> graph_names = {"cTetraHedra", "cOctaHedra", "cPentaHedra",
                                                "cGrawitaHedra"};
