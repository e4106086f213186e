#pragma once
// An integer in plain decimal, as a stream with default settings writes it,
// without the cost of a stream.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/output_buffer.h"

// The longest text: "-9223372036854775808".
inline constexpr size_t kMaxDecimalLength = 20;

// Writes `value` at `at`, which has room for kMaxDecimalLength bytes, and
// returns the end of its text.
char* write_decimal(char* at, std::int64_t value);

void append_decimal(std::string& out, std::int64_t value);
void append_decimal(OutputBuffer& out, std::int64_t value);

// The length of `value`'s text.
size_t decimal_length(std::int64_t value);
// The length of the texts of `count` values from `first` on, `step` apart,
// together. REQUIRES: step > 0, and the values within 64 bits.
std::uint64_t decimal_lengths(std::int64_t first, std::int64_t step, std::uint64_t count);
