/*
 * Decides from the command line alone what the program does. With no arguments, or with --check,
 * it returns nullopt so that the caller runs or audits. For --help, -h and --version it prints the
 * answer and returns an exit code. Any other command line gets one complaint line on standard
 * error and exit code 2. Each argument quoted in a complaint goes through printable first.
 */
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

// What --help prints: a screen. The manual page holds the rest.
constexpr std::string_view kUsage =
    R"(Usage: painter [--check [DIR] | --help | --version]

Walks all 6^18 paintings of the built-in graph cGrawitaHedra over 8 threads
and writes each valid one as a numbered record, resuming where it stopped.

Run without arguments, it works in the current folder: results1.txt ..
results8.txt (the records), current0.ini .. current7.ini (state files) and
log_ini0.txt .. log_ini7.txt (history logs). It prints gigabytes of progress
lines on standard output: send them to a file.

Ctrl-C (or SIGTERM, SIGHUP, SIGPIPE) pauses a run: each thread saves its
position. Start painter again in the same folder to resume.
To give thread N a range, write "begin current end" to currentN.ini first.

Options:
  --check [DIR]  audit the folder DIR (default: .), read only, and exit
  -h, --help     show this text and exit
  --version      show the version and exit

Exit status: 0 ok, 1 file problem, 2 bad usage, 3 folder in use, 128+n signal n.

See painter(1) for the files, every message and more.
)";

// The argument as it can be shown inside one line: control characters are
// written as escapes, so that a stray newline cannot break the message.
std::string printable(std::string_view argument) {
  // Each escaped byte takes two digits, high nibble first: a newline (0x0a) becomes "\x0a".
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string shown;
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    // Only bytes below 0x20 and DEL are escaped; bytes of 0x80 and above pass unchanged, so UTF-8
    // names stay readable.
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

// Returns the bad-usage code so that every caller can return the result of refuse directly.
int refuse(std::string_view complaint) {
  console_write_error("painter: " + std::string(complaint) + " (see painter --help)\n");
  return kExitBadCommandLine;
}

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const argv[],
                                       std::optional<std::string>& check_folder) {
  // Zero or one entry (just the program name) means no arguments: the run goes ahead.
  if (argc <= 1) return std::nullopt;
  const std::span<const char* const> arguments(argv, static_cast<size_t>(argc));
  const std::string_view first = arguments[1];
  if (first == "--check") {
    // More than one argument after --check: the complaint names the first extra one, so "--check a
    // b" complains about 'b' after 'a'.
    if (arguments.size() > 3) {
      return refuse("unexpected argument '" + printable(arguments[3]) + "' after '" +
                    printable(arguments[2]) + "'");
    }
    // Without DIR the audit works on the current folder.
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
    // The first argument is shown unescaped here: it is known to be one of the accepted options.
    return refuse("unexpected argument '" + printable(arguments[2]) + "' after '" +
                  std::string(first) + "'");
  }
  // PAINTER_VERSION is pasted in as a string literal at compile time.
  console_write(asks_help ? kUsage : "painter " PAINTER_VERSION "\n");
  // A console that took the answer only in part has been reported.
  return failure_reported() ? kExitFailure : kExitSuccess;
}
