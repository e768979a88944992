// Runs a built program as a user would, in a child process of its own session,
// and collects what it writes to standard output.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct RunOptions {
  std::vector<std::string> args;             // after the program's name
  std::filesystem::path directory = ".";     // working directory
  bool as_unprivileged_user = false;         // when run by root, become "nobody" first
  bool output_closed = false;                // standard output is a pipe nobody reads
  int closed_descriptor = -1;                // a standard descriptor (0 to 2) closed, or -1
  std::chrono::milliseconds timeout{10000};  // for the whole run; then it is killed
};

struct RunResult {
  std::string output;    // standard output, byte for byte
  int exit_status = -1;  // -1 when it did not exit normally
  int end_signal = 0;    // the signal that ended it; 0 when it exited
  bool timed_out = false;
};

// Runs `program` with no controlling terminal, standard input from /dev/null,
// standard output into a pipe and standard error inherited, each of them
// unless closed; the child holds no other descriptor of this process.
RunResult run_binary(const std::string& program, const RunOptions& options);
