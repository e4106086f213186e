#pragma once
// The system's text for an error number, as std::strerror gives it, but safe
// to call from several threads at once: the workers report their own file
// failures, and std::strerror may hand them all one shared buffer.
#include <string>

std::string error_text(int error_number);
