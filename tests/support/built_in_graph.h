#pragma once
// The built-in graph, loaded once, for tests that read it.
#include "model/painter.h"

const cPainter& built_in_graph();
