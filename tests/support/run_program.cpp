#include "support/run_program.h"

#include <fcntl.h>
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

// `out_fd`, when not negative, is the standard output instead of `out_file`.
pid_t spawn(const std::filesystem::path& folder, const std::string& out_file,
            const std::string& err_file, int out_fd = -1) {
  const std::string exe = painter_executable();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    int out = out_fd >= 0 ? out_fd : ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

}  // namespace

std::string painter_executable() { return PAINTER_EXECUTABLE; }

ProgramRun run_painter(const std::filesystem::path& folder) {
  // Console captures live beside the folder, not in it, so the folder holds
  // only the calculator's own files.
  const std::string out_file = folder.string() + ".stdout";
  const std::string err_file = folder.string() + ".stderr";
  pid_t pid = spawn(folder, out_file, err_file);
  ProgramRun run;
  run.exit_code = wait_painter(pid);
  run.out = slurp(out_file);
  run.err = slurp(err_file);
  std::filesystem::remove(out_file);
  std::filesystem::remove(err_file);
  return run;
}

pid_t start_painter(const std::filesystem::path& folder) {
  return spawn(folder, "/dev/null", "/dev/null");
}

pid_t start_painter(const std::filesystem::path& folder, const std::string& out_file,
                    const std::string& err_file) {
  return spawn(folder, out_file, err_file);
}

pid_t start_painter_into_pipe(const std::filesystem::path& folder, int* out_pipe) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The child's dup2 clears close-on-exec on its standard output only.
  const pid_t pid = spawn(folder, "", "/dev/null", ends[1]);
  ::close(ends[1]);
  *out_pipe = ends[0];
  return pid;
}

int wait_painter(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
