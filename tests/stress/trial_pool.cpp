// Worker processes: forked one per trial from this single-threaded process,
// they send their reports through one pipe, in writes too small to interleave.
#include "tests/stress/trial_pool.h"

#include <fcntl.h>
#include <limits.h>  // PIPE_BUF
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// Well beyond a trial's own bound, for a worker that is itself stuck.
constexpr std::chrono::seconds worker_bound{60};

static_assert(sizeof(TrialReport) <= PIPE_BUF, "a report is written in one piece");

[[noreturn]] void work(std::uint32_t index,
                       const std::function<TrialOutcome(std::uint32_t index)>& trial,
                       int report_end) {
  try {
    const TrialReport report{index, trial(index)};
    const bool sent = ::write(report_end, &report, sizeof report) == sizeof report;
    ::_exit(sent ? 0 : 1);
  } catch (...) {
    ::_exit(1);
  }
}

// Takes the reports that have arrived, waiting up to 5 ms for the first.
void take_reports(int report_pipe, std::vector<TrialReport>& reports) {
  pollfd ready{report_pipe, POLLIN, 0};
  if (::poll(&ready, 1, 5) <= 0) {
    return;
  }
  TrialReport arrived[64];
  const ssize_t n = ::read(report_pipe, arrived, sizeof arrived);
  for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(TrialReport)); ++i) {
    reports.push_back(arrived[i]);
  }
}

}  // namespace

PoolResult run_pool(const PoolLimits& limits,
                    const std::function<TrialOutcome(std::uint32_t index)>& trial) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  PoolResult result;
  std::map<pid_t, Clock::time_point> running;  // worker and its start
  const auto stop_starting = Clock::now() + limits.time_limit;
  for (;;) {
    while (running.size() < limits.workers && result.started < limits.trials &&
           Clock::now() < stop_starting) {
      const pid_t pid = ::fork();
      if (pid < 0) {
        throw std::runtime_error("fork failed");
      }
      if (pid == 0) {
        ::close(pipe_fds[0]);
        work(result.started, trial, pipe_fds[1]);
      }
      running.emplace(pid, Clock::now());
      ++result.started;
    }
    if (running.empty()) {
      break;
    }
    take_reports(pipe_fds[0], result.reports);
    for (pid_t done = 0; (done = ::waitpid(-1, nullptr, WNOHANG)) > 0;) {
      running.erase(done);
    }
    for (const auto& [pid, since] : running) {
      if (Clock::now() - since > worker_bound) {
        ::kill(pid, SIGKILL);  // reaped above next time round
      }
    }
  }
  ::close(pipe_fds[1]);
  while (result.reports.size() < result.started) {  // those that came after their worker ended
    const std::size_t before = result.reports.size();
    take_reports(pipe_fds[0], result.reports);
    if (result.reports.size() == before) {
      break;
    }
  }
  ::close(pipe_fds[0]);
  return result;
}
