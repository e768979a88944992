// Child processes on a pseudo-terminal for end-to-end tests.
#include "tests/e2e/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "tests/pty_header.h"

namespace {

// Every signal with its default action and none blocked, as a program started
// from an interactive shell finds them: a test started in the background of
// a script would otherwise hand the program SIGINT and SIGQUIT ignored.
void default_signal_actions() {
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    static_cast<void>(::sigaction(signal, &action, nullptr));  // fails for SIGKILL and SIGSTOP
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The program's environment: this one's, with the variables every program
// gets, then the setup's own. Made before the fork: the child of a process
// with threads may only call what is safe in a signal handler.
std::vector<std::string> program_environment(const PtySetup& setup) {
  std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
      {"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}};
  changes.insert(changes.end(), setup.environment.begin(), setup.environment.end());
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    variables.emplace_back(*variable);
  }
  for (const auto& change : changes) {
    const std::string prefix = change.first + "=";
    std::erase_if(variables,
                  [&prefix](const std::string& variable) { return variable.starts_with(prefix); });
    if (change.second) {
      variables.push_back(prefix + *change.second);
    }
  }
  return variables;
}

// In the child: standard output into the pipe (-1: left on the terminal),
// default signal actions (but SIGTTOU ignored if asked), then the program
// with `environment`.
[[noreturn]] void exec_program(const std::vector<char*>& argv,
                               const std::filesystem::path& directory, int output_end,
                               bool sigttou_ignored, char* const* environment) {
  default_signal_actions();
  if (sigttou_ignored) {
    static_cast<void>(::signal(SIGTTOU, SIG_IGN));
  }
  if (output_end >= 0) {
    ::dup2(output_end, STDOUT_FILENO);
  }
  if (::chdir(directory.c_str()) != 0) {
    ::_exit(126);
  }
  ::execve(argv[0], argv.data(), environment);
  ::_exit(127);
}

// Holds every signal back while it lives. Over a fork, a signal sent to the new
// process before it has its default actions then waits for them, rather than
// meeting the actions of this one.
class AllSignalsHeldBack {
 public:
  AllSignalsHeldBack() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before_);
  }
  AllSignalsHeldBack(const AllSignalsHeldBack&) = delete;
  AllSignalsHeldBack& operator=(const AllSignalsHeldBack&) = delete;
  ~AllSignalsHeldBack() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

void close_on_exec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// Puts process `pid` in a process group of its own and makes that the
// terminal's foreground group. From the background that is allowed only with
// SIGTTOU held back.
bool make_foreground(int terminal, pid_t pid) {
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  if (::setpgid(pid, pid) != 0 || ::sigprocmask(SIG_BLOCK, &ttou, &before) != 0) {
    return false;
  }
  const bool moved = ::tcsetpgrp(terminal, pid) == 0;
  return ::sigprocmask(SIG_SETMASK, &before, nullptr) == 0 && moved;
}

}  // namespace

PtyRun::PtyRun(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& directory, Job job, const Setup& setup) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  environment_strings_ = program_environment(setup);
  for (std::string& variable : environment_strings_) {
    environment_.push_back(variable.data());
  }
  environment_.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  output_ = pipe_fds[0];
  const int output_end = setup.output_to_terminal ? -1 : pipe_fds[1];
  if (setup.output_room > 0 && output_end >= 0) {
    leave_room(output_end, setup.output_room);
  }
  {
    const AllSignalsHeldBack held;
    if (job == Job::session_leader) {
      int slave = -1;
      open_terminal(setup, &slave);
      start_session_leader(argv, directory, output_end, slave, setup);
    } else {
      open_terminal(setup, &slave_);
      start_job(argv, directory, output_end, job == Job::foreground, setup);
    }
  }
  ::close(pipe_fds[1]);
}

void PtyRun::leave_room(int output_end, std::size_t room) {
  // The smallest pipe the system makes (a page), filled but for the room.
  const int capacity = ::fcntl(output_end, F_SETPIPE_SZ, 4096);
  if (capacity < 0 || static_cast<std::size_t>(capacity) <= room) {
    throw std::runtime_error("cannot size the output pipe");
  }
  const std::string filler(static_cast<std::size_t>(capacity) - room, '.');
  if (::write(output_end, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
    throw std::runtime_error("cannot fill the output pipe");
  }
  filler_left_ = filler.size();
}

void PtyRun::open_terminal(const Setup& setup, int* slave) {
  if (::openpty(&master_, slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  close_on_exec(master_);
  if (setup.change_mode) {
    termios mode{};
    ::tcgetattr(master_, &mode);
    setup.change_mode(mode);
    ::tcsetattr(master_, TCSANOW, &mode);
  }
  // Taken before the program exists: once it runs, it may change the mode.
  ::tcgetattr(master_, &mode_at_start_);
  if (!setup.typed_ahead.empty()) {
    type(setup.typed_ahead);
  }
}

void PtyRun::start_session_leader(const std::vector<char*>& argv,
                                  const std::filesystem::path& directory, int output_end, int slave,
                                  const Setup& setup) {
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    if (::login_tty(slave) != 0) {
      ::_exit(126);
    }
    exec_program(argv, directory, output_end, setup.sigttou_ignored, environment_.data());
  }
  ::close(slave);
}

void PtyRun::start_job(const std::vector<char*>& argv, const std::filesystem::path& directory,
                       int output_end, bool in_foreground, const Setup& setup) {
  close_on_exec(slave_);
  if (::setsid() < 0 || ::ioctl(slave_, TIOCSCTTY, 0) != 0) {
    throw std::runtime_error("cannot lead a session on the terminal");
  }
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  // Both sides make the move, so that it is made before either goes on: a
  // signal sent from here on finds the program in its own group, in the
  // foreground or not as asked.
  if (pid_ == 0) {
    if (in_foreground ? !make_foreground(slave_, ::getpid()) : ::setpgid(0, 0) != 0) {
      ::_exit(126);
    }
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(slave_, STDERR_FILENO);
    exec_program(argv, directory, output_end, setup.sigttou_ignored, environment_.data());
  }
  // Fails once the program has been started, which it is only after the move.
  if (in_foreground) {
    static_cast<void>(make_foreground(slave_, pid_));
  } else {
    static_cast<void>(::setpgid(pid_, pid_));
  }
}

PtyRun::~PtyRun() {
  if (!wait_status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  release_terminal();
  if (master_ >= 0) {
    ::close(master_);
  }
  ::close(output_);
}

void PtyRun::release_terminal() {
  if (slave_ < 0) {
    return;
  }
  ::ioctl(slave_, TIOCNOTTY);
  ::close(slave_);
  slave_ = -1;
}

void PtyRun::read_available(std::chrono::milliseconds timeout) {
  // The terminal is read too, so that what the program writes there never
  // fills its buffer.
  pollfd ready[2] = {{output_, POLLIN, 0}, {master_, POLLIN, 0}};
  if (::poll(ready, master_ >= 0 ? 2 : 1, static_cast<int>(timeout.count())) <= 0) {
    return;
  }
  char chunk[4096];
  if ((ready[0].revents & POLLIN) != 0) {
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n > 0) {
      const std::size_t dropped = std::min(filler_left_, static_cast<std::size_t>(n));
      filler_left_ -= dropped;
      collected_.append(chunk + dropped, static_cast<std::size_t>(n) - dropped);
    }
  }
  if (master_ >= 0 && (ready[1].revents & POLLIN) != 0) {
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n > 0) {
      terminal_seen_.append(chunk, static_cast<std::size_t>(n));
    }
  }
}

bool PtyRun::take_stop_or_end() {
  if (wait_status_) {
    return false;
  }
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_) {
    return false;
  }
  if (WIFSTOPPED(status)) {
    return true;
  }
  wait_status_ = status;
  return false;
}

bool PtyRun::wait_for_text(const std::string& seen, const std::string& text,
                           std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (seen.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    read_available(std::chrono::milliseconds(20));
  }
  return true;
}

bool PtyRun::wait_for_output(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for_text(collected_, text, timeout);
}

bool PtyRun::wait_for_terminal_output(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for_text(terminal_seen_, text, timeout);
}

bool PtyRun::wait_for_raw_mode(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!in_raw_mode()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

PtyRun::State PtyRun::wait_for_change(std::chrono::microseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (take_stop_or_end()) {
      return State::stopped;
    }
    if (wait_status_) {
      return State::ended;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      read_available(std::chrono::milliseconds(0));
      return State::running;
    }
    // Short polls, so that a stop or an end is seen soon.
    read_available(
        std::min(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(1)));
  }
}

void PtyRun::type(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type on the terminal");
  }
}

void PtyRun::send_signal(int signal) { ::kill(pid_, signal); }

void PtyRun::set_mode(const termios& mode) {
  // In a foreground job this process is in the background of the terminal's
  // session: the change is allowed only with SIGTTOU held back.
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &before);
  if (::tcsetattr(master_, TCSANOW, &mode) != 0) {
    throw std::runtime_error("cannot set the terminal's mode");
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void PtyRun::hang_up() {
  release_terminal();
  ::close(master_);
  master_ = -1;
}

termios PtyRun::mode_now() const {
  termios mode{};
  ::tcgetattr(master_, &mode);
  return mode;
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

std::string without_paste_switching(std::string terminal_output) {
  for (const std::string_view switching : {"\x1b[?2004h", "\x1b[?2004l"}) {
    for (std::size_t at = terminal_output.find(switching); at != std::string::npos;
         at = terminal_output.find(switching)) {
      terminal_output.erase(at, switching.size());
    }
  }
  return terminal_output;
}

bool PtyRun::in_raw_mode() const { return (mode_now().c_lflag & ICANON) == 0; }

RunResult PtyRun::finish(std::chrono::milliseconds timeout) {
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    static_cast<void>(take_stop_or_end());  // a stopped program runs into the time-out
    if (wait_status_) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      wait_status_ = status;
      break;
    }
    read_available(std::chrono::milliseconds(10));
  }
  for (;;) {  // what is left in the pipe and on the terminal
    const std::size_t before = collected_.size() + terminal_seen_.size();
    read_available(std::chrono::milliseconds(0));
    if (collected_.size() + terminal_seen_.size() == before) {
      break;
    }
  }
  if (WIFEXITED(*wait_status_)) {
    result.exit_status = WEXITSTATUS(*wait_status_);
  } else if (WIFSIGNALED(*wait_status_)) {
    result.end_signal = WTERMSIG(*wait_status_);
  }
  result.output = collected_;
  return result;
}
