// Child processes for end-to-end tests.
#include "tests/e2e/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/child_process.h"

namespace {

constexpr uid_t nobody = 65534;

// `out_fd` and the null device are close-on-exec: after the dup2 calls only
// the standard descriptors reach the program.
[[noreturn]] void exec_child(const std::string& program, const RunOptions& options, int out_fd) {
  ::setsid();  // no controlling terminal
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::dup2(null_fd, STDIN_FILENO);
  ::dup2(out_fd, STDOUT_FILENO);
  if (options.closed_descriptor >= 0) {
    ::close(options.closed_descriptor);
  }
  if (::chdir(options.directory.c_str()) != 0) {
    ::_exit(126);
  }
  if (options.as_unprivileged_user && ::geteuid() == 0) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
      ::_exit(126);
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : options.args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

// Reads `fd` until its end or `deadline`.
void read_until_end(int fd, std::chrono::steady_clock::time_point deadline, std::string& output) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return;
    }
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    output.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

RunResult run_binary(const std::string& program, const RunOptions& options) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.output_closed) {
    ::close(pipe_fds[0]);
    pipe_fds[0] = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    exec_child(program, options, pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  RunResult result;
  if (pipe_fds[0] >= 0) {
    read_until_end(pipe_fds[0], deadline, result.output);
    ::close(pipe_fds[0]);
  }
  const ChildEnd end = wait_for_child(pid, deadline);
  result.exit_status = end.exit_status;
  result.end_signal = end.signal;
  result.timed_out = end.timed_out;
  return result;
}
