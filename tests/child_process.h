// Child processes for tests, each waited for no longer than a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

struct ChildEnd {
  int exit_status = -1;  // -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, if one did
  bool timed_out = false;
};

// Waits for child `pid` to end. At `deadline` it is killed with SIGKILL and
// reaped, and the end says so.
ChildEnd wait_for_child(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Runs `body` in a forked child whose exit status is what `body` gives (125
// when it throws), waiting up to `timeout` for it.
ChildEnd run_in_child(const std::function<int()>& body, std::chrono::milliseconds timeout);
