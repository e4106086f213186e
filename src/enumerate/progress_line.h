#pragma once
// The console line of one save point.
#include <cstdint>
#include <string>

// Appends "calculation  step  #<index> passed.. it is <figure> percent of
// work..\n". The figure is the share of begin .. end passed, in percent, as a
// stream prints a double by default; 0 where end is not above begin.
void append_progress_line(std::string& out, std::int64_t index, std::int64_t begin,
                          std::int64_t end);
