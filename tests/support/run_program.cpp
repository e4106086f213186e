/*
 * Runs the calculator as a child process. spawn forks, then sets up the child's descriptors,
 * identity, priority, session and signal mask as RunEnvironment asks, and execs the built
 * executable. run_painter_in captures output in files beside the folder, waits, and reads the
 * files back. start_painter and start_painter_into_pipe return at once and leave the reaping to
 * wait_painter.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts the program in `folder` with standard output to `out_file` (unless
// the environment gives a descriptor or closes it) and standard error to
// `err_file` (unless closed); standard input reads /dev/null.
pid_t spawn(const std::filesystem::path& folder, const RunEnvironment& environment,
            const std::string& out_file, const std::string& err_file) {
  const std::string exe = painter_executable();
  // argv is built before fork, so the child needs no allocation before execv. The casts only fit
  // execv's signature.
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& argument : environment.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Exit code 127 marks any failure in the child up to and including execv, and the test sees it
    // as the run's exit code.
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = environment.stdout_fd >= 0
                        ? environment.stdout_fd
                        : ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = environment.stderr_fd >= 0
                        ? environment.stderr_fd
                        : ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    // dup2 clears close-on-exec on the standard descriptors only.
    if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0) {
      ::_exit(127);
    }
    // For a closed output, /dev/null was still opened and duplicated so that the checks above
    // pass. Closing it now leaves the descriptor free, as `>&-` would.
    if (environment.stdout_closed) ::close(STDOUT_FILENO);
    if (environment.stderr_closed) ::close(STDERR_FILENO);
    // Groups are changed before setuid because, once root is dropped, the process may no longer
    // change them.
    if (environment.group && (::setgroups(0, nullptr) != 0 || ::setgid(*environment.group) != 0)) {
      ::_exit(127);
    }
    if (environment.user && ::setuid(*environment.user) != 0) ::_exit(127);
    // A refused niceness is ignored, and the program runs at the inherited one.
    if (environment.niceness) ::setpriority(PRIO_PROCESS, 0, *environment.niceness);
    if (environment.new_session && ::setsid() < 0) ::_exit(127);
    if (!environment.pending_signals.empty()) {
      sigset_t pending;
      sigemptyset(&pending);
      for (const int signal_number : environment.pending_signals)
        sigaddset(&pending, signal_number);
      // The signals are blocked first, so that raise leaves each one pending instead of delivering
      // it to this child.
      if (::sigprocmask(SIG_BLOCK, &pending, nullptr) != 0) ::_exit(127);
      for (const int signal_number : environment.pending_signals) ::raise(signal_number);
    }
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent drops its copies of the given descriptors, so that a pipe's reader sees end of file
  // once the program exits.
  if (environment.stdout_fd >= 0) ::close(environment.stdout_fd);
  if (environment.stderr_fd >= 0) ::close(environment.stderr_fd);
  return pid;
}

}  // namespace

std::string painter_executable() { return PAINTER_EXECUTABLE; }

ProgramRun run_painter_in(const std::filesystem::path& folder, const RunEnvironment& environment) {
  // Console captures live beside the folder, not in it, so the folder holds
  // only the calculator's own files.
  const std::string out_file = folder.string() + ".stdout";
  const std::string err_file = folder.string() + ".stderr";
  // A closed output gets /dev/null as its file name, and a given descriptor's file is never
  // opened, so no capture file is made for either.
  const bool capture_out = !environment.stdout_closed && environment.stdout_fd < 0;
  const bool capture_err = !environment.stderr_closed && environment.stderr_fd < 0;
  const pid_t pid = spawn(folder, environment, capture_out ? out_file : "/dev/null",
                          capture_err ? err_file : "/dev/null");
  // The callback runs before the wait, so it can read a pipe that would otherwise fill and block
  // the program.
  if (environment.while_running) environment.while_running(pid);
  ProgramRun run;
  int status = 0;
  // The wait is retried until it reaps the child, so an interrupted waitpid does not lose the
  // status.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (capture_out) run.out = slurp(out_file);
  if (capture_err) run.err = slurp(err_file);
  // Both names are removed even when they were not created, since removing an absent file only
  // returns false.
  std::filesystem::remove(out_file);
  std::filesystem::remove(err_file);
  return run;
}

ProgramRun run_painter(const std::filesystem::path& folder) { return run_painter_in(folder, {}); }

ProgramRun run_painter(const std::filesystem::path& folder,
                       const std::vector<std::string>& arguments) {
  RunEnvironment environment;
  environment.arguments = arguments;
  return run_painter_in(folder, environment);
}

pid_t start_painter(const std::filesystem::path& folder, const std::string& out_file,
                    const std::string& err_file) {
  return spawn(folder, {}, out_file, err_file);
}

pid_t start_painter_into_pipe(const std::filesystem::path& folder, int* out_pipe) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The writing end is closed here once the child has it.
  RunEnvironment environment;
  environment.stdout_fd = ends[1];
  // Because stdout_fd is set, spawn never opens the empty out_file name.
  const pid_t pid = spawn(folder, environment, "", "/dev/null");
  *out_pipe = ends[0];
  return pid;
}

int wait_painter(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
