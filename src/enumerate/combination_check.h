#pragma once
// The check of one painting (cPainter::check_combination) and the counter
// shared by all threads that numbers every check.
#include <atomic>
#include <cstdint>

// Counts checks over all threads and numbers them: a check's number is the
// counter's value after its own increment. Wraps modulo 2^32.
extern std::atomic<std::int32_t> combination_count;

// Takes the numbers of `count` consecutive checks with one increment and
// returns the number of the last of them.
std::int32_t draw_check_numbers(std::uint64_t count);
