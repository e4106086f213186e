#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t spawn(const std::filesystem::path& folder, const std::string& out_file,
            const std::string& err_file, const std::vector<std::string>& arguments = {}) {
  const std::string exe = painter_executable();
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

std::string painter_executable() { return PAINTER_EXECUTABLE; }

ProgramRun run_painter(const std::filesystem::path& folder) { return run_painter(folder, {}); }

ProgramRun run_painter(const std::filesystem::path& folder,
                       const std::vector<std::string>& arguments) {
  // Console captures live beside the folder, not in it, so the folder holds
  // only the calculator's own files.
  const std::string out_file = folder.string() + ".stdout";
  const std::string err_file = folder.string() + ".stderr";
  pid_t pid = spawn(folder, out_file, err_file, arguments);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ProgramRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(out_file);
  run.err = slurp(err_file);
  std::filesystem::remove(out_file);
  std::filesystem::remove(err_file);
  return run;
}

pid_t start_painter(const std::filesystem::path& folder) {
  return spawn(folder, "/dev/null", "/dev/null");
}

ProgramRun run_painter_in(const std::filesystem::path& folder, const RunEnvironment& environment) {
  const std::string out_file = folder.string() + ".stdout";
  const std::string err_file = folder.string() + ".stderr";
  const bool capture_out = !environment.stdout_closed && environment.stdout_fd < 0;
  const bool capture_err = !environment.stderr_closed;
  const std::string exe = painter_executable();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = environment.stdout_fd >= 0
                        ? environment.stdout_fd
                        : ::open(capture_out ? out_file.c_str() : "/dev/null",
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(capture_err ? err_file.c_str() : "/dev/null",
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0) {
      ::_exit(127);
    }
    if (environment.stdout_closed) ::close(STDOUT_FILENO);
    if (environment.stderr_closed) ::close(STDERR_FILENO);
    if (environment.group && (::setgroups(0, nullptr) != 0 || ::setgid(*environment.group) != 0)) {
      ::_exit(127);
    }
    if (environment.user && ::setuid(*environment.user) != 0) ::_exit(127);
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (environment.stdout_fd >= 0) ::close(environment.stdout_fd);
  if (environment.while_running) environment.while_running();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ProgramRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (capture_out) run.out = slurp(out_file);
  if (capture_err) run.err = slurp(err_file);
  std::filesystem::remove(out_file);
  std::filesystem::remove(err_file);
  return run;
}
