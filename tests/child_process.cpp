// Forked children and bounded waits for them.
#include "tests/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace {

// How often a wait looks whether the child has ended.
constexpr std::chrono::milliseconds poll_interval{2};
constexpr int body_threw = 125;

ChildEnd end_from(int status) {
  ChildEnd end;
  if (WIFEXITED(status)) {
    end.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace

ChildEnd wait_for_child(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return end_from(status);
    }
    if (done < 0 && errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  ::kill(pid, SIGKILL);
  // A killed child ends at once; this only reaps it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ChildEnd end = end_from(status);
  end.timed_out = true;
  return end;
}

ChildEnd run_in_child(const std::function<int()>& body, std::chrono::milliseconds timeout) {
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    int status = body_threw;
    try {
      status = body();
    } catch (...) {
      // the status says so
    }
    ::_exit(status);
  }
  return wait_for_child(pid, std::chrono::steady_clock::now() + timeout);
}
