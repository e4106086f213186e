/*
 * Builds one painter with its graph on first call, then returns it.
 */
#include "support/built_in_graph.h"

const cPainter& built_in_graph() {
  static cPainter painter;
  static const bool loaded = (painter.init_graph(), true);
  (void)loaded;
  return painter;
}
