// Telling names of one file apart from names of files of their own.
#include "sys/distinct_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "sys/regular_file.h"

namespace {

// What a name leads to: a file that is there, or the path where one would
// be created.
using Destination = std::variant<FileId, std::string>;

// Nullopt where the name cannot be looked at (no access, a link loop) or
// leads to no regular file (a device, a FIFO): its open will say why.
std::optional<Destination> destination_of(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return Destination(file_id(info));
  }
  if (errno != ENOENT) return std::nullopt;
  return Destination(link_end(name));
}

// The files that standard output and standard error write into, where they
// are regular files, in that order.
struct ConsoleStream {
  int fd;
  FileId file;
};
std::vector<ConsoleStream> console_streams() {
  std::vector<ConsoleStream> streams;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) streams.push_back({fd, file_id(info)});
  }
  return streams;
}

}  // namespace

std::vector<std::optional<FileError>> shared_files(const std::vector<std::string>& names) {
  std::vector<std::optional<Destination>> destinations;
  destinations.reserve(names.size());
  for (const std::string& name : names) destinations.push_back(destination_of(name));
  const std::vector<ConsoleStream> console = console_streams();
  std::vector<std::optional<FileError>> refusals(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (!destinations[i]) continue;
    for (size_t j = 0; j < names.size(); ++j) {
      if (j != i && destinations[j] == destinations[i]) {
        refusals[i] = FileError{names[i], FileErrorCode::kSameFile, ""};
      }
    }
    if (const FileId* file = std::get_if<FileId>(&*destinations[i])) {
      for (const ConsoleStream& stream : console) {
        if (stream.file == *file)
          refusals[i] = FileError{names[i], FileErrorCode::kSameAsConsole, ""};
      }
    }
  }
  return refusals;
}

ConsoleFiles console_files(const std::vector<std::string>& names) {
  ConsoleFiles found;
  const std::vector<ConsoleStream> console = console_streams();
  if (console.empty()) return found;
  for (size_t n = 0; n < names.size(); ++n) {
    const std::optional<Destination> destination = destination_of(names[n]);
    const FileId* file = destination ? std::get_if<FileId>(&*destination) : nullptr;
    if (file == nullptr) continue;
    bool into_console = false;
    for (const ConsoleStream& stream : console) {
      if (stream.file != *file) continue;
      into_console = true;
      if (stream.fd == STDERR_FILENO) found.standard_error_among = true;
    }
    if (into_console) found.names.push_back(n);
  }
  return found;
}
