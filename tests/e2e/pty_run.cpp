// Child processes on a pseudo-terminal for end-to-end tests.
#include "tests/e2e/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

PtyRun::PtyRun(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& directory) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ < 0) {
    throw std::runtime_error("forkpty failed");
  }
  if (pid_ == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    if (::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  output_ = pipe_fds[0];
  ::tcgetattr(master_, &mode_at_start_);
}

PtyRun::~PtyRun() {
  if (!finished_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) {
    ::close(master_);
  }
  ::close(output_);
}

void PtyRun::read_available(std::chrono::milliseconds timeout) {
  pollfd ready{output_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
    return;
  }
  char chunk[4096];
  const ssize_t n = ::read(output_, chunk, sizeof chunk);
  if (n > 0) {
    collected_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool PtyRun::wait_for_output(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (collected_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    read_available(std::chrono::milliseconds(20));
  }
  return true;
}

bool PtyRun::wait_for_raw_mode(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while ((mode_now().c_lflag & ICANON) != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void PtyRun::type(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type on the terminal");
  }
}

void PtyRun::send_signal(int signal) { ::kill(pid_, signal); }

void PtyRun::hang_up() {
  ::close(master_);
  master_ = -1;
}

termios PtyRun::mode_now() const {
  termios mode{};
  ::tcgetattr(master_, &mode);
  return mode;
}

RunResult PtyRun::finish(std::chrono::milliseconds timeout) {
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    read_available(std::chrono::milliseconds(10));
  }
  finished_ = true;
  for (;;) {  // what is left in the pipe
    const std::size_t before = collected_.size();
    read_available(std::chrono::milliseconds(0));
    if (collected_.size() == before) {
      break;
    }
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  }
  result.output = collected_;
  return result;
}
