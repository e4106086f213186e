#pragma once
// A text split into its lines.
#include <string>
#include <string_view>
#include <vector>

// The lines of `text`, without their newlines. A last line without a newline
// is a line too; a text that ends with a newline has no empty line after it.
std::vector<std::string> lines_of(std::string_view text);
