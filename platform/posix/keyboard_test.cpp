// The keyboard on a pseudo-terminal that a child process takes as its
// controlling terminal: mouse reporting switched on and off, presses counted
// per button.
#include "platform/posix/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace platform::posix {
namespace {

const std::string reporting_on = "\x1b[?1000h\x1b[?1006h";
const std::string reporting_off = "\x1b[?1006l\x1b[?1000l";

class TerminalChild {
 public:
  // Runs `body` in a child whose controlling terminal is a new pseudo-terminal;
  // the child's exit status is what `body` gives.
  explicit TerminalChild(const std::function<int()>& body) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::_exit(body());
    }
  }
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;
  ~TerminalChild() { ::close(master_); }

  // Reads what the child writes to its terminal until it holds `text`.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0) {
        char chunk[256];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) {
          seen_.append(chunk, static_cast<std::size_t>(n));
        }
      }
    }
    return true;
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The child's status once it ends; it is killed if it has not ended in 10 seconds.
  int wait_status() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }

  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string seen_;
};

TEST(PosixKeyboard, CountsPressesPerButtonAndSwitchesReportingOff) {
  TerminalChild child([] {
    int result = 0;
    {
      Keyboard keyboard;
      keyboard.mouse_presses(0);  // switches reporting on
      while (keyboard.key_status() != KeyStatus::waiting) {
      }
      const std::uint16_t left = keyboard.mouse_presses(0);
      const std::uint16_t right = keyboard.mouse_presses(1);
      const std::uint16_t left_again = keyboard.mouse_presses(0);
      const std::optional<BiosKey> key = keyboard.read_key();
      result = left == 2 && right == 1 && left_again == 0 && key && key->char_code == 'y' ? 0 : 1;
    }
    return result;
  });
  ASSERT_TRUE(child.wait_for(reporting_on));
  // Two left presses with their releases, a movement, a right press, then a key.
  child.type("\x1b[<0;5;5M\x1b[<0;5;5m\x1b[<0;6;5M\x1b[<32;7;5M\x1b[<2;7;5M\x1b[<2;7;5my");
  const int status = child.wait_status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(child.wait_for(reporting_off));
}

// Reads `count` keys and writes each to the terminal as "key CC SS", the
// character and scan codes in hexadecimal.
int report_keys(Keyboard& keyboard, int count) {
  for (int i = 0; i < count; ++i) {
    const std::optional<BiosKey> key = keyboard.read_key();
    if (!key) {
      return 1;
    }
    char line[16];
    const int n =
        std::snprintf(line, sizeof line, "key %02x %02x\n", key->char_code, key->scan_code);
    if (::write(STDOUT_FILENO, line, static_cast<std::size_t>(n)) != n) {
      return 1;
    }
  }
  return 0;
}

TEST(PosixKeyboard, ALoneEscIsTheEscKeyOnceNothingFollowsIt) {
  TerminalChild child([] {
    Keyboard keyboard;
    return report_keys(keyboard, 2);
  });
  child.type("\x1b");
  ASSERT_TRUE(child.wait_for("key 1b 01"));
  child.type("y");
  ASSERT_TRUE(child.wait_for("key 79 15"));
  const int status = child.wait_status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PosixKeyboard, ASequenceWhoseBytesArriveApartIsOneKey) {
  TerminalChild child([] {
    // A delay far beyond the gaps below, so that no load on the machine can split them.
    Keyboard keyboard(std::chrono::seconds(5));
    return report_keys(keyboard, 2);
  });
  for (const char* part : {"\x1b", "[", "1;5", "A", "\x1b", "[M", " Y", "y", "n"}) {
    child.type(part);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(child.wait_for("key 00 48\r\nkey 6e 31"))
      << "cursor up, the mouse report taken whole, then n";
  const int status = child.wait_status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PosixKeyboard, ASignalWhileReportingIsOnSwitchesItOff) {
  TerminalChild child([]() -> int {
    Keyboard keyboard;
    keyboard.mouse_presses(0);
    for (;;) {
      ::pause();
    }
  });
  ASSERT_TRUE(child.wait_for(reporting_on));
  ::kill(child.pid(), SIGTERM);
  const int status = child.wait_status();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(child.wait_for(reporting_off));
}

TEST(PosixKeyboard, WithoutATerminalNoKeyCanCome) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // a new session: no controlling terminal
    Keyboard keyboard;
    const bool none = !keyboard.read_key() && keyboard.key_status() == KeyStatus::never &&
                      keyboard.mouse_presses(0) == 0;
    ::_exit(none ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace platform::posix
