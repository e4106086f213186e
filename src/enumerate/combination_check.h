#pragma once
// The shared check counter and the helpers around the check of one painting
// (cPainter::check_combination).
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/painter.h"

// Counts checks over all threads and numbers them: a check's number is the
// counter's value after its own increment. Wraps modulo 2^32.
extern std::atomic<std::int32_t> combination_count;

// Takes the numbers of `count` consecutive checks with one increment and
// returns the number of the last of them.
std::int32_t draw_check_numbers(std::uint64_t count);

// S^0 .. S^L for the painter's S symbols and L links, in wrapping 64-bit
// arithmetic; the last one is the number of combinations.
std::vector<std::int64_t> digit_powers(const cPainter& painter);

// Gives link i the symbol digit i of `index` in base S (from `powers`), by
// (index mod S^(i+1)) div S^i with truncating division: for a negative index
// the digits come out zero or negative, that is unassigned.
void assign_digits(cPainter& painter, std::int64_t index, const std::vector<std::int64_t>& powers);

// True when `text` is one whole record line of a valid painting of the
// painter's model, without its leading newline.
bool is_whole_record(std::string_view text, const cPainter& painter);

// The length of the part of a results file's `tail` that holds whole lines
// and, after the last newline, at most one whole record.
size_t whole_results_length(std::string_view tail, bool from_start, const cPainter& painter);
