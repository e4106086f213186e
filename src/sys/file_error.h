#pragma once
// The one shape of a failure at the bottom of the program: which file, what
// failed, and the system's reason. Every layer passes it on unchanged until
// it is reported as "painter: <file>: <what>: <reason>".
#include <string>

struct FileError {
  std::string file;
  std::string what;    // "cannot open", "cannot write", "bad state file", ...
  std::string reason;  // the system's text for the error, or what is wrong; may be empty
};

// The failure `what` of `file` for the system's error number `error_number`.
FileError file_error(std::string file, std::string what, int error_number);
