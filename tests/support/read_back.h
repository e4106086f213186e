#pragma once
// What a test reads back from the texts the calculator wrote: the paintings a
// results text records and the positions a history log saved.
#include <cstdint>
#include <string_view>
#include <vector>

// The indices of the whole records in a results text, in the order of the
// text, repeats and all.
std::vector<std::int64_t> recorded_indices(std::string_view results);

// The positions of a history log's blocks, in order: the line after each
// "current pos" line. A position line cut short (no newline: a log read while
// it grows) or not a number ends the list.
std::vector<std::int64_t> history_positions(std::string_view log);
