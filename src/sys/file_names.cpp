// File names: a prefix, a thread's number and an extension.
#include "sys/file_names.h"

namespace {

// std::to_string writes the number in decimal, with a minus sign when it is negative.
std::string numbered_name(std::string_view prefix, int number, std::string_view extension) {
  std::string name(prefix);
  name += std::to_string(number);
  name += extension;
  return name;
}

}  // namespace

std::string state_file_name(std::string_view prefix, int a) {
  return numbered_name(prefix, a, ".ini");
}

std::string history_log_name(std::string_view prefix, int a) {
  return numbered_name(prefix, a, ".txt");
}

// Thread 0 gives "results1.txt".
std::string results_file_name(int a) { return numbered_name("results", a + 1, ".txt"); }

// For example, target "results1.txt" with letters "ab" gives "results1.txt.tmp-ab".
std::string temporary_file_name(std::string_view target, std::string_view letters) {
  std::string name(target);
  name += ".tmp-";
  name += letters;
  return name;
}
