// Runs a built program with a pseudo-terminal as its controlling terminal and
// standard input, while its standard output goes into a pipe.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/run_binary.h"

// How the terminal is set up before the program starts.
struct PtySetup {
  std::function<void(termios&)> change_mode{};  // applied to the terminal's first mode
  bool output_to_terminal = false;              // standard output is the terminal, not a pipe
  // Typed on the terminal in its first mode, before the program starts.
  std::string typed_ahead{};
  // The program starts with SIGTTOU ignored, as a parent may leave it; a
  // job in the background may then change the terminal's mode.
  bool sigttou_ignored = false;
  // Variables set (a value) or removed (none) in the program's environment,
  // after those every program gets: TERM=xterm and LANG=C.UTF-8, with LC_ALL
  // and LC_CTYPE removed, whatever the tests were started with.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment{};
  // When not 0: standard output's pipe takes only this many bytes until the
  // test reads it, so that a write past them waits there.
  std::size_t output_room = 0;
};

class PtyRun {
 public:
  // How the program is placed on its terminal.
  enum class Job {
    // The program leads a session of its own. Its process group is then
    // orphaned, and the kernel discards the stop signals sent to it.
    session_leader,
    // As a shell runs a foreground job: the calling process becomes the leader
    // of a new session on the terminal, and the program runs in a process
    // group of its own in the foreground, so that SIGTSTP stops it.
    // REQUIRES: the caller leads no process group or session yet, so once
    // per process.
    foreground,
    // As a shell runs a job in the background: as for `foreground`, but the
    // program's process group is not the terminal's foreground group, which
    // stays the caller's.
    background,
  };
  // What the program is doing.
  enum class State { running, stopped, ended };
  using Setup = PtySetup;

  PtyRun(const std::string& program, const std::vector<std::string>& args,
         const std::filesystem::path& directory, Job job = Job::session_leader,
         const Setup& setup = {});
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;
  ~PtyRun();

  // Reads standard output until it holds `text`; false on the time-out.
  bool wait_for_output(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads what the program writes to its terminal until it holds `text`
  // (counted from the start); false on the time-out.
  bool wait_for_terminal_output(const std::string& text,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the program has put the terminal into raw mode.
  bool wait_for_raw_mode(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads standard output for up to `timeout` (0: what is there now), and
  // sooner gives `stopped` when the program has stopped since the last call,
  // or `ended` once it has ended.
  State wait_for_change(std::chrono::microseconds timeout);
  // Types `keys` on the terminal.
  void type(const std::string& keys);
  void send_signal(int signal);
  // Sets the terminal's mode, as a shell does when a job stops.
  void set_mode(const termios& mode);
  // Closes the terminal's master side: the program's terminal hangs up.
  void hang_up();
  // Waits for the program to end and gives all it wrote.
  RunResult finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  [[nodiscard]] pid_t pid() const { return pid_; }
  // Standard output as read so far.
  [[nodiscard]] const std::string& output() const { return collected_; }
  // What the program (and the terminal's echo) wrote to the terminal so far.
  [[nodiscard]] const std::string& terminal_output() const { return terminal_seen_; }
  [[nodiscard]] const termios& mode_at_start() const { return mode_at_start_; }
  // The terminal's mode now. REQUIRES: the master side is still open.
  [[nodiscard]] termios mode_now() const;
  // No line editing: the program reads keys one by one.
  [[nodiscard]] bool in_raw_mode() const;

 private:
  void open_terminal(const Setup& setup, int* slave);
  void start_session_leader(const std::vector<char*>& argv, const std::filesystem::path& directory,
                            int output_end, int slave, const Setup& setup);
  void start_job(const std::vector<char*>& argv, const std::filesystem::path& directory,
                 int output_end, bool in_foreground, const Setup& setup);
  // Fills the pipe whose writing end is `output_end` but for `room` bytes.
  void leave_room(int output_end, std::size_t room);
  void read_available(std::chrono::milliseconds timeout);
  // Reads until `seen` (standard output or the terminal's) holds `text`.
  bool wait_for_text(const std::string& seen, const std::string& text,
                     std::chrono::milliseconds timeout);
  // Takes the program's change of state without waiting: true when it stopped.
  bool take_stop_or_end();
  // In a foreground job, stops being the terminal's session leader (its
  // foreground group gets SIGHUP), so that closing the master side then
  // does not hang up on the caller.
  void release_terminal();

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // held by the session's leader in a foreground job
  int output_ = -1;
  std::string collected_;
  std::size_t filler_left_ = 0;
  std::vector<std::string> environment_strings_;  // the program's, as execve takes them
  std::vector<char*> environment_;  // bytes of leave_room() still to be read and dropped
  std::string terminal_seen_;
  termios mode_at_start_{};
  std::optional<int> wait_status_;  // once the program has ended
};

// The same input, output, control and local flags and control characters.
bool same_mode(const termios& a, const termios& b);

// What reached a terminal besides the tool's switching of bracketed paste
// (ESC [ ? 2004 h and l): an echo, if anything.
std::string without_paste_switching(std::string terminal_output);
