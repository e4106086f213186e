#include "run/command_line.h"

#include <span>
#include <string>
#include <string_view>

#include "run/exit_status.h"
#include "sys/console.h"

#ifndef PAINTER_VERSION
#error "PAINTER_VERSION must be defined by the build (from the CMake project version)"
#endif

namespace {

constexpr std::string_view kUsage =
    R"(Usage: painter [--check [DIR] | --help | --version]

Walks every painting of the built-in graph cGrawitaHedra (an octahedron with
a centre node joined to all six corners: 18 links, each given one of the six
symbols M V N T F U, so 6^18 paintings) over 8 threads, and writes each valid
painting (no node with two links of the same symbol) as a numbered record.

Run without arguments, it works in the current folder: results1.txt to
results8.txt (the records), current0.ini to current7.ini (each thread's state
file) and log_ini0.txt to log_ini7.txt (history logs). A complete run takes
about 6 to 10 seconds on 2 cores and 14 MB of memory, and writes 6.9 GB:
4.5 GB of files there and 2.4 GB of progress lines to standard output.
Redirect it to a file, and have 7 GB free.

Ctrl-C (or SIGTERM, SIGHUP from a closed terminal, SIGPIPE from a console
reader that went away, as in painter | head) pauses a run: each thread saves
its position and the program exits within a second, never waiting on a
paused terminal or a full pipe. A second Ctrl-C or SIGTERM ends it at once.
Under nohup a closed terminal does not stop it. To resume a paused or killed
run, start painter again in the same folder: each thread goes on from its
state file.

To give thread N (0 to 7) a range by hand, write "begin current end" to
currentN.ini before starting; the thread then checks current, current + 8,
... below end. For example, "1 1 1" gives it nothing to do. The records of
the walk from begin up to current must be in its results file, or it goes
back to check them again: in an empty folder, make begin equal to current.

painter --check [DIR] audits the folder DIR (default: the current one) and
changes nothing in it: each thread's state file, results file and history
log, every record (whole, valid, on its thread's walk and in its start's
range, in order), and whether every valid painting due so far has a record.
It prints a line per thread, each problem as FILE:LINE: WHAT (at most 20 per
file) and a last line with the verdict: "complete: ...", "in progress: ..."
or "PROBLEMS: ...". Exit status 0 when nothing is wrong, 1 for a problem, 3
when a run is working in DIR.

Options:
  --check [DIR]  audit the folder DIR (default: .) and exit
  -h, --help     show this text and exit
  --version      show the version and exit

Only one run works in a folder at a time: a second start there is refused.

Exit status: 0 after a complete run without problems, 1 when a file problem
was reported on standard error, 2 for a bad command line, 3 when another run
holds the folder, 128 plus the signal's number (130 for Ctrl-C, 143 SIGTERM,
129 SIGHUP, 141 SIGPIPE) when a signal paused the run.
)";

// The argument as it can be shown inside one line: control characters are
// written as escapes, so that a stray newline cannot break the message.
std::string printable(std::string_view argument) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string shown;
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      shown += "\\x";
      shown += kHexDigits[byte >> 4];
      shown += kHexDigits[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return shown;
}

int refuse(std::string_view complaint) {
  console_write_error("painter: " + std::string(complaint) + " (see painter --help)\n");
  return kExitBadCommandLine;
}

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const argv[],
                                       std::optional<std::string>& check_folder) {
  if (argc <= 1) return std::nullopt;
  const std::span<const char* const> arguments(argv, static_cast<size_t>(argc));
  const std::string_view first = arguments[1];
  if (first == "--check") {
    if (arguments.size() > 3) {
      return refuse("unexpected argument '" + printable(arguments[3]) + "' after '" +
                    printable(arguments[2]) + "'");
    }
    const std::string_view folder = arguments.size() == 3 ? arguments[2] : ".";
    // A folder whose name starts with '-' can be given as ./-name.
    if (folder.starts_with('-')) return refuse("unknown option '" + printable(folder) + "'");
    check_folder = std::string(folder);
    return std::nullopt;
  }
  const bool asks_help = first == "--help" || first == "-h";
  const bool asks_version = first == "--version";
  if (!asks_help && !asks_version) {
    return refuse("unknown argument '" + printable(first) + "'");
  }
  if (arguments.size() > 2) {
    return refuse("unexpected argument '" + printable(arguments[2]) + "' after '" +
                  std::string(first) + "'");
  }
  console_write(asks_help ? kUsage : "painter " PAINTER_VERSION "\n");
  // A console that took the answer only in part has been reported.
  return failure_reported() ? kExitFailure : kExitSuccess;
}
