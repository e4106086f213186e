#pragma once
// Appends an integer in plain decimal, as a stream with default settings
// writes it, without the cost of a stream.
#include <cstdint>
#include <string>

void append_decimal(std::string& out, std::int64_t value);
