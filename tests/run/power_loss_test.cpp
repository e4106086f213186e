// Power loss, replayed: the real calculator runs all eight threads over
// ranges holding thousands of valid paintings under strace, which records
// every write, sync and rename of its files. The trace is then replayed under
// the model of a power failure: each file keeps at least what a completed
// fsync or fdatasync made durable, anything written after that may or may
// not be there, a file's name (a new file, a rename) survives only once its
// folder was synced, and a write over a file reaches the disk apart from the
// file's new size (so a write that makes a file longer may leave its new
// bytes cut at the old length). No state text that reaches a state file
// (written in place, or written to a temporary file that is then renamed
// over it) may name a position past a record of its thread that was not
// durable at that moment, nor a save point whose history block was not
// durable then (the log would keep a hole); a power failure at any moment
// leaves each state file holding its old text or its new one, whole; and
// after an exit with 0 every results file, history log and state file is
// durable, a state file linked into another folder too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/expected_files.h"
#include "support/file_drain.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/thread_ranges.h"

namespace {

using namespace e2e;

// Together the threads cover 4 * 10^13 indices, tens of thousands of valid paintings
// and a few seconds of work, so that each thread passes several checkpoints.
constexpr ThreadRanges kTracedRanges{30000000000000, 40000000000000};
// The system calls the model needs; '?' lets strace skip those this machine's
// system lacks (open and rename exist only on some).
constexpr char kTracedCalls[] =
    "trace=openat,?open,?creat,write,pwrite64,fsync,fdatasync,?rename,renameat,renameat2";
// The thread whose state file is a link into another folder.
constexpr int kLinkedThread = 5;
// A history log is emptied once it holds this much (see FileDrain).
constexpr off_t kLogLimit = off_t{16} << 20;

// The first text of a thread's state file: the saved form itself, a longer
// text (its first save replaces the file), or a shorter one written by hand,
// on one line or on three without the last newline (a save in place would
// make the file longer).
std::string initial_state_text(int thread, std::int64_t begin, std::int64_t end) {
  const std::string saved = state_text(begin, begin, end);
  switch (thread % 4) {
    case 0:
      return saved;
    case 1:
      return saved + "written by hand\n";
    case 2:
      return std::to_string(begin) + " " + std::to_string(begin) + " " + std::to_string(end);
    default:
      return saved.substr(0, saved.size() - 1);
  }
}

// Runs `command` (argv[0] found on the PATH) in `folder` with standard output
// discarded and standard error into `err_file`; returns the exit code, -1
// when it could not run or was killed.
int run_command(const std::vector<std::string>& command, const std::filesystem::path& folder,
                const std::string& err_file) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // The leak check of an AddressSanitizer build cannot run under ptrace, and
  // leaks are not what this test is about.
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("ASAN_OPTIONS=")) environment.push_back(*variable);
  }
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  environment.push_back(std::string("ASAN_OPTIONS=") + (asan_options ? asan_options : "") +
                        (asan_options && *asan_options ? ":" : "") + "detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int out = ::open("/dev/null", O_RDWR);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(folder.c_str()) != 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(out, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One finished system call of the trace.
struct Call {
  int pid = 0;
  size_t started = 0;   // line of its start
  size_t finished = 0;  // line of its end (the same unless it was interrupted)
  std::string name;
  std::vector<std::string> args;  // as printed; strings decoded, fds as "<path>"
  long long result = -1;
  std::string result_text;  // what follows " = "
};

// Decodes a string argument as strace prints it ("...", C escapes, octal).
std::string decode_string(std::string_view quoted) {
  std::string text;
  for (size_t i = 1; i + 1 < quoted.size() && quoted[i] != '"'; ++i) {
    char c = quoted[i];
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    c = quoted[++i];
    switch (c) {
      case 'n':
        text.push_back('\n');
        break;
      case 't':
        text.push_back('\t');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 'v':
        text.push_back('\v');
        break;
      case 'f':
        text.push_back('\f');
        break;
      default:
        if (c >= '0' && c <= '7') {
          int value = 0;
          for (int digits = 0; digits < 3 && quoted[i] >= '0' && quoted[i] <= '7'; ++digits) {
            value = value * 8 + (quoted[i++] - '0');
          }
          --i;
          text.push_back(static_cast<char>(value));
        } else {
          text.push_back(c);
        }
    }
  }
  return text;
}

// Splits "name(arg, arg, ...) = result" into a Call; false for anything else.
bool parse_call(const std::string& text, Call* call) {
  const size_t open = text.find('(');
  if (open == std::string::npos) return false;
  call->name = text.substr(0, open);
  size_t at = open + 1;
  int depth = 0;
  std::string arg;
  bool in_string = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      arg.push_back(c);
      if (c == '\\') {
        arg.push_back(text[++at]);
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      arg.push_back(c);
    } else if (c == '(' || c == '[' || c == '{' || c == '<') {
      ++depth;
      arg.push_back(c);
    } else if ((c == ']' || c == '}' || c == '>') && depth > 0) {
      --depth;
      arg.push_back(c);
    } else if (c == ')' && depth > 0) {
      --depth;
      arg.push_back(c);
    } else if (c == ')' || (c == ',' && depth == 0)) {
      const size_t first = arg.find_first_not_of(' ');
      call->args.push_back(first == std::string::npos ? "" : arg.substr(first));
      arg.clear();
      if (c == ')') break;
    } else {
      arg.push_back(c);
    }
  }
  const size_t equals = text.find(" = ", at);
  if (equals == std::string::npos) return false;
  call->result_text = text.substr(equals + 3);
  call->result = std::strtoll(call->result_text.c_str(), nullptr, 10);
  for (std::string& value : call->args) {
    if (value.starts_with('"')) {
      value = decode_string(value);
    } else if (const size_t path = value.find('<'); path != std::string::npos) {
      // An fd shown with its path (-y): keep the path.
      value = value.substr(path + 1, value.rfind('>') - path - 1);
    }
  }
  return true;
}

// Splits a trace line, "PID HH:MM:SS.micro TEXT" (or "[pid PID] ..."), into
// the pid and the text; false for a line of another shape.
bool split_line(const std::string& line, int* pid, std::string* text) {
  size_t at = line.starts_with("[pid") ? 4 : 0;
  while (at < line.size() && line[at] == ' ') ++at;
  const size_t digits = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  if (at == digits) return false;
  *pid = std::stoi(line.substr(digits, at - digits));
  if (at < line.size() && line[at] == ']') ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  const size_t time_end = line.find(' ', at);  // the time of day
  if (time_end == std::string::npos || line.find(':', at) > time_end) return false;
  *text = line.substr(time_end + 1);
  return true;
}

// The finished calls of an `strace -f -tt` output, in the order they ended,
// with interrupted calls ("<unfinished ...>" ... "<... resumed>") joined.
std::vector<Call> parse_trace(const std::string& trace) {
  std::vector<Call> calls;
  std::map<int, std::pair<size_t, std::string>> unfinished;
  std::istringstream lines(trace);
  std::string line;
  for (size_t number = 1; std::getline(lines, line); ++number) {
    int pid = 0;
    std::string body;
    if (!split_line(line, &pid, &body)) continue;
    size_t started = number;
    constexpr std::string_view kUnfinished = " <unfinished ...>";
    if (body.ends_with(kUnfinished)) {
      unfinished[pid] = {number, body.substr(0, body.size() - kUnfinished.size())};
      continue;
    }
    if (body.starts_with("<... ")) {
      const size_t resumed = body.find(" resumed>");
      const auto earlier = unfinished.find(pid);
      if (resumed == std::string::npos || earlier == unfinished.end()) continue;
      started = earlier->second.first;
      body = earlier->second.second + body.substr(resumed + 9);
      unfinished.erase(earlier);
    }
    Call call;
    call.pid = pid;
    call.started = started;
    call.finished = number;
    if (parse_call(body, &call)) calls.push_back(std::move(call));
  }
  return calls;
}

std::string base_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The digit N of a name "<prefix>N<suffix>", or -1 for any other name.
int digit_in(const std::string& name, std::string_view prefix, std::string_view suffix) {
  if (name.size() != prefix.size() + 1 + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix) || !std::isdigit(static_cast<unsigned char>(name[prefix.size()]))) {
    return -1;
  }
  return name[prefix.size()] - '0';
}

// "currentN.ini": N; otherwise -1.
int state_thread(const std::string& name) { return digit_in(name, "current", ".ini"); }

// "resultsN.txt": N - 1; otherwise -1.
int results_thread(const std::string& name) {
  const int number = digit_in(name, "results", ".txt");
  return number > 0 ? number - 1 : -1;
}

// "log_iniN.txt": N; otherwise -1.
int history_thread(const std::string& name) { return digit_in(name, "log_ini", ".txt"); }

// The bytes of thread `thread`'s history log up to the end of the block of
// the save point at `position`, for a run over begin .. end that saved at
// begin, begin + kSaveDistance, ... (positions above zero).
std::uint64_t history_bytes_through(int thread, std::int64_t begin, std::int64_t end,
                                    std::int64_t position) {
  // A block without its position's digits.
  const std::uint64_t fixed = history_block(thread, begin, 0, end).size() - 1;
  const std::int64_t blocks = (position - begin) / kSaveDistance + 1;
  std::uint64_t bytes = 0;
  for (std::int64_t block = 0; block < blocks;) {
    // The blocks from here on whose positions have as many digits.
    const std::int64_t at = begin + block * kSaveDistance;
    const size_t digits = std::to_string(at).size();
    std::int64_t power = 1;
    for (size_t i = 0; i < digits; ++i) power *= 10;
    const std::int64_t alike =
        std::min(blocks - block, (power - at + kSaveDistance - 1) / kSaveDistance);
    bytes += static_cast<std::uint64_t>(alike) * (fixed + digits);
    block += alike;
  }
  return bytes;
}

// The position a state text names (its second number).
std::optional<std::int64_t> named_position(const std::string& text) {
  std::istringstream numbers(text);
  std::int64_t begin = 0, position = 0, end = 0;
  if (!(numbers >> begin >> position >> end)) return std::nullopt;
  return position;
}

// What the reader makes of a state text, for a report.
std::string reading_of(const std::string& text) {
  std::istringstream numbers(text);
  std::int64_t begin = 0, position = 0, end = 0;
  if (!(numbers >> begin >> position >> end)) return "which is no state";
  return "which reads as begin " + std::to_string(begin) + ", current " + std::to_string(position) +
         ", end " + std::to_string(end);
}

// What a power failure may leave of one results file or history log.
struct AppendedFile {
  std::uint64_t written = 0;  // bytes written by the run
  std::uint64_t synced = 0;   // bytes a completed sync made durable
  size_t created = 0;         // line of the open that created it (0: none seen)
  bool name_durable = false;  // a folder sync started after its creation
  // Durable now: nothing of a file whose name may be lost.
  std::uint64_t durable() const { return name_durable ? synced : 0; }
};

// One state text that reached a state file, and what was durable then.
struct StateText {
  size_t line = 0;
  int thread = 0;
  std::int64_t position = 0;
  std::uint64_t durable = 0;          // of the thread's results file
  std::uint64_t history_durable = 0;  // of its history log
  std::string how;
};

// A temporary state file: its last text and whether it was synced after it.
struct TemporaryState {
  std::string text;
  size_t line = 0;
  std::uint64_t durable = 0;
  std::uint64_t history_durable = 0;
  bool synced = false;
};

// A record of the final results file: its index and the bytes it ends at.
struct RecordEnd {
  std::int64_t index = 0;
  std::uint64_t end = 0;
};

std::vector<RecordEnd> record_ends(const std::string& text) {
  std::vector<RecordEnd> records;
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    if (newline == std::string::npos) newline = text.size();
    std::int32_t number = 0;
    std::int64_t index = 0;
    if (parse_record(std::string_view(text).substr(start, newline - start), &number, &index)) {
      records.push_back({index, newline});
    }
    start = newline + 1;
  }
  return records;
}

TEST(PowerLoss, NoStateFileNamesAPositionPastARecordThatWasNotDurable) {
  TempDir dir;
  const std::string probe_err = dir.path().string() + ".strace-probe";
  if (run_command({"strace", "-o", "/dev/null", "true"}, dir.path(), probe_err) != 0) {
    const std::string why = read_file(probe_err);
    std::filesystem::remove(probe_err);
    GTEST_SKIP() << "strace cannot trace here (scripts/install-tools.sh installs it): "
                 << (why.empty() ? "strace not found" : why);
  }
  std::filesystem::remove(probe_err);

  TempDir outside;
  std::map<int, std::string> initial;  // by thread: its state file's first text
  for (int thread = 0; thread < kThreads; ++thread) {
    initial[thread] =
        initial_state_text(thread, kTracedRanges.begin_of(thread), kTracedRanges.end_of(thread));
    if (thread == kLinkedThread) {
      outside.write(state_name(thread), initial[thread]);
      std::filesystem::create_symlink(outside / state_name(thread), dir / state_name(thread));
    } else {
      dir.write(state_name(thread), initial[thread]);
    }
  }
  // The history logs are emptied as they grow, to spare the disk: their
  // bytes are counted from the trace, and each block's length is known.
  std::set<std::string> logs;
  for (int thread = 0; thread < kThreads; ++thread) logs.insert(history_name(thread));
  std::optional<FileDrain> drain(std::in_place, dir.path(), logs, kLogLimit);
  const std::string trace_file = dir.path().string() + ".trace";
  const std::string err_file = dir.path().string() + ".stderr";
  const int exit_code = run_command({"strace", "-f", "-y", "-tt", "-s", "100", "-o", trace_file,
                                     "-e", kTracedCalls, painter_executable()},
                                    dir.path(), err_file);
  drain.reset();
  const std::string trace = read_file(trace_file);
  const std::string err = read_file(err_file);
  std::filesystem::remove(trace_file);
  std::filesystem::remove(err_file);
  ASSERT_EQ(exit_code, 0) << err;

  const std::string folder = std::filesystem::canonical(dir.path()).string();
  // A path as the program named it, relative to the folder it runs in.
  const auto absolute = [&folder](const std::string& path) {
    return path.starts_with('/') ? path : folder + "/" + path;
  };
  std::map<int, AppendedFile> results;    // by thread
  std::map<int, AppendedFile> histories;  // by thread
  std::map<std::string, TemporaryState> temporaries;
  std::vector<StateText> texts;
  std::map<int, bool> state_durable;                   // by thread: its last text is durable
  std::map<int, std::string> state_content = initial;  // by thread: the text its file holds
  std::vector<std::string> faults;                     // of the end of the run
  std::vector<std::string> torn;                       // state texts a power failure can tear
  // By folder: the line of the last rename into it not followed by its sync.
  std::map<std::string, size_t> unsynced_renames;
  for (const Call& call : parse_trace(trace)) {
    if (call.args.empty()) continue;
    const bool ok = call.result >= 0;
    if (call.name == "openat" || call.name == "open" || call.name == "creat") {
      const std::string opened = base_name(call.args[call.name == "openat" ? 1 : 0]);
      // The folder starts empty: the first open of a results file or a
      // history log that succeeds creates it.
      for (auto [files, thread] : {std::pair{&results, results_thread(opened)},
                                   std::pair{&histories, history_thread(opened)}}) {
        if (ok && thread >= 0 && (*files)[thread].created == 0) {
          (*files)[thread].created = call.finished;
        }
      }
      continue;
    }
    const std::string name = base_name(call.args[0]);
    if ((call.name == "write" || call.name == "pwrite64") && ok) {
      if (const int thread = results_thread(name); thread >= 0) {
        results[thread].written += static_cast<std::uint64_t>(call.result);
      } else if (const int thread = history_thread(name); thread >= 0) {
        histories[thread].written += static_cast<std::uint64_t>(call.result);
      } else if (const int thread = state_thread(name); thread >= 0) {
        texts.push_back({call.finished, thread, named_position(call.args[1]).value_or(0),
                         results[thread].durable(), histories[thread].durable(),
                         "written in place"});
        state_durable[thread] = false;
        const std::string& text = call.args[1];
        const size_t offset = call.name == "pwrite64" && call.args.size() > 3
                                  ? static_cast<size_t>(std::stoull(call.args[3]))
                                  : 0;
        std::string& content = state_content[thread];
        const std::string old = content;
        if (content.size() < offset + text.size()) content.resize(offset + text.size());
        content.replace(offset, text.size(), text);
        // The bytes without the new size: cut at the old length.
        for (const std::string& left : {content, content.substr(0, old.size())}) {
          if (left == old || left == text) continue;
          torn.push_back("trace line " + std::to_string(call.finished) + ": " + state_name(thread) +
                         " written in place from " + std::to_string(old.size()) + " to " +
                         std::to_string(content.size()) + " bytes can be left holding \"" + left +
                         "\", " + reading_of(left));
          break;
        }
      } else if (name.starts_with("current")) {
        const int thread = state_thread(name.substr(0, name.find(".ini") + 4));
        temporaries[call.args[0]] = {call.args[1], call.finished,
                                     thread >= 0 ? results[thread].durable() : 0,
                                     thread >= 0 ? histories[thread].durable() : 0, false};
      }
    } else if ((call.name == "fsync" || call.name == "fdatasync") && call.result == 0) {
      if (call.args[0] == folder) {
        for (auto* files : {&results, &histories}) {
          for (auto& [thread, file] : *files) {
            if (file.created != 0 && file.created < call.started) file.name_durable = true;
          }
        }
      }
      if (const auto renamed = unsynced_renames.find(call.args[0]);
          renamed != unsynced_renames.end()) {
        if (renamed->second < call.started) unsynced_renames.erase(renamed);
      } else if (const int thread = results_thread(name); thread >= 0) {
        results[thread].synced = results[thread].written;
      } else if (const int thread = history_thread(name); thread >= 0) {
        histories[thread].synced = histories[thread].written;
      } else if (const int thread = state_thread(name); thread >= 0) {
        state_durable[thread] = true;
      } else if (auto temporary = temporaries.find(call.args[0]); temporary != temporaries.end()) {
        temporary->second.synced = true;
      }
    } else if (call.name.starts_with("rename") && call.result == 0) {
      // rename(old, new) or renameat(dirfd, old, dirfd, new[, flags]).
      const bool at = call.name != "rename";
      if (call.args.size() < (at ? 4u : 2u)) continue;
      const std::string from = absolute(call.args[at ? 1 : 0]);
      const std::string to = absolute(call.args[at ? 3 : 1]);
      const int thread = state_thread(base_name(to));
      const auto temporary = temporaries.find(from);
      if (thread < 0 || temporary == temporaries.end()) continue;
      texts.push_back(
          {temporary->second.line, thread, named_position(temporary->second.text).value_or(0),
           temporary->second.durable, temporary->second.history_durable, "renamed into place"});
      if (!temporary->second.synced) {
        faults.push_back("line " + std::to_string(call.finished) + ": " + from +
                         " was renamed over " + to + " before it was synced");
      }
      state_content[thread] = temporary->second.text;
      temporaries.erase(temporary);
      state_durable[thread] = true;  // its text is durable, its name once the folder is synced
      unsynced_renames[std::filesystem::path(to).parent_path().string()] = call.finished;
    }
  }

  size_t records = 0;
  std::vector<std::string> unsafe;
  std::vector<std::string> holes;
  for (int thread = 0; thread < kThreads; ++thread) {
    const std::string text = dir.read(results_name(thread));
    const std::vector<RecordEnd> ends = record_ends(text);
    records += ends.size();
    const std::int64_t begin = kTracedRanges.begin_of(thread);
    const std::int64_t end = kTracedRanges.end_of(thread);
    for (const StateText& state : texts) {
      if (state.thread != thread) continue;
      const std::uint64_t block_end = history_bytes_through(thread, begin, end, state.position);
      if (state.history_durable < block_end) {
        holes.push_back("trace line " + std::to_string(state.line) + ": " + state_name(thread) +
                        " " + state.how + " names " + std::to_string(state.position) +
                        ", whose block ends at byte " + std::to_string(block_end) + " of " +
                        history_name(thread) + ", durable then only up to byte " +
                        std::to_string(state.history_durable));
      }
      for (const RecordEnd& record : ends) {
        if (record.index < state.position && record.end > state.durable) {
          unsafe.push_back("trace line " + std::to_string(state.line) + ": " + state_name(thread) +
                           " " + state.how + " names " + std::to_string(state.position) +
                           ", but the record of " + std::to_string(record.index) +
                           " ends at byte " + std::to_string(record.end) + " of " +
                           results_name(thread) + ", durable then only up to byte " +
                           std::to_string(state.durable));
          break;
        }
      }
    }
    const AppendedFile& file = results[thread];
    if (file.written != text.size()) {
      faults.push_back(results_name(thread) + ": the trace shows " + std::to_string(file.written) +
                       " bytes written, the file holds " + std::to_string(text.size()));
    }
    if (file.durable() != text.size()) {
      faults.push_back(results_name(thread) + " is durable only up to byte " +
                       std::to_string(file.durable()) + " of " + std::to_string(text.size()) +
                       " after an exit with 0");
    }
    // The log holds a block per save point of the run: so the bytes the
    // model gives each block are those the program wrote.
    const AppendedFile& log = histories[thread];
    const std::uint64_t blocks =
        history_bytes_through(thread, begin, end, last_save_point(begin, end));
    if (log.written != blocks) {
      faults.push_back(history_name(thread) + ": the trace shows " + std::to_string(log.written) +
                       " bytes written, the blocks of the run's save points are " +
                       std::to_string(blocks));
    }
    if (log.durable() != log.written) {
      faults.push_back(history_name(thread) + " is durable only up to byte " +
                       std::to_string(log.durable()) + " of " + std::to_string(log.written) +
                       " after an exit with 0");
    }
    if (!state_durable[thread]) {
      faults.push_back(state_name(thread) + ": its last text is not durable after an exit with 0");
    }
  }
  for (const auto& [renamed_in, line] : unsynced_renames) {
    faults.push_back("line " + std::to_string(line) + ": a state file renamed into place in " +
                     renamed_in + ", and no sync of that folder after it");
  }
  ASSERT_GE(records, 10000u) << "the trace should cover thousands of valid paintings";
  ASSERT_GE(texts.size(), static_cast<size_t>(kThreads)) << "every thread should save";
  // The first few tell the story.
  std::ostringstream report;
  for (size_t i = 0; i < unsafe.size() && i < 20; ++i) report << "\n  " << unsafe[i];
  EXPECT_TRUE(unsafe.empty()) << unsafe.size() << " of the " << texts.size()
                              << " state texts written name a position past a record that was "
                                 "not durable:"
                              << report.str();
  std::ostringstream hole_report;
  for (size_t i = 0; i < holes.size() && i < 20; ++i) hole_report << "\n  " << holes[i];
  EXPECT_TRUE(holes.empty()) << holes.size() << " of the " << texts.size()
                             << " state texts written name a save point whose history block "
                                "was not durable:"
                             << hole_report.str();
  std::ostringstream torn_report;
  for (size_t i = 0; i < torn.size() && i < 20; ++i) torn_report << "\n  " << torn[i];
  EXPECT_TRUE(torn.empty()) << torn.size()
                            << " state texts written in place can be torn by a power failure "
                               "into neither the old text nor the new one:"
                            << torn_report.str();
  std::ostringstream end_report;
  for (const std::string& line : faults) end_report << "\n  " << line;
  EXPECT_TRUE(faults.empty()) << end_report.str();
  RecordProperty("state_texts", static_cast<int>(texts.size()));
}

}  // namespace
