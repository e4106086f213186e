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
