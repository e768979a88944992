// Runs a built program with a pseudo-terminal as its controlling terminal and
// standard input, while its standard output goes into a pipe.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_binary.h"

class PtyRun {
 public:
  PtyRun(const std::string& program, const std::vector<std::string>& args,
         const std::filesystem::path& directory);
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;
  ~PtyRun();

  // Reads standard output until it holds `text`; false on the time-out.
  bool wait_for_output(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the program has put the terminal into raw mode.
  bool wait_for_raw_mode(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Types `keys` on the terminal.
  void type(const std::string& keys);
  void send_signal(int signal);
  // Closes the terminal's master side: the program's terminal hangs up.
  void hang_up();
  // Waits for the program to end and gives all it wrote.
  RunResult finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  [[nodiscard]] const termios& mode_at_start() const { return mode_at_start_; }
  // The terminal's mode now. REQUIRES: the master side is still open.
  [[nodiscard]] termios mode_now() const;

 private:
  void read_available(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int master_ = -1;
  int output_ = -1;
  std::string collected_;
  termios mode_at_start_{};
  bool finished_ = false;
};
