// The keyboard on a pseudo-terminal that a child process takes as its
// controlling terminal: mouse reporting switched on and off, presses counted
// per button.
#include "platform/posix/keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "tests/child_process.h"
#include "tests/pty_header.h"

namespace platform::posix {
namespace {

const std::string reporting_on = "\x1b[?1000h\x1b[?1006h";
const std::string reporting_off = "\x1b[?1006l\x1b[?1000l";
constexpr std::chrono::seconds child_timeout{10};

class TerminalChild {
 public:
  // Runs `body` in a child whose controlling terminal is a new pseudo-terminal
  // of type xterm; the child's exit status is what `body` gives.
  explicit TerminalChild(const std::function<int()>& body) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::setenv("TERM", "xterm", 1);  // a terminal that takes bracketed paste
      ::_exit(body());
    }
  }
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;
  // A child not waited for (its test failed early) is killed and reaped.
  ~TerminalChild() {
    if (pid_ > 0 && !reaped_) {
      wait_for_child(pid_, std::chrono::steady_clock::now());
    }
    ::close(master_);
  }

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

  // Waits for the child to end; at the time-out it is killed.
  ChildEnd wait_end() {
    reaped_ = true;
    return wait_for_child(pid_, std::chrono::steady_clock::now() + child_timeout);
  }

  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string seen_;
  bool reaped_ = false;
};

TEST(PosixKeyboard, CountsPressesPerButtonAndSwitchesReportingOff) {
  TerminalChild child([] {
    int result = 0;
    {
      Keyboard keyboard;
      keyboard.mouse_presses(0);  // switches reporting on
      // Presses typed before this call returned would be reported by it.
      static_cast<void>(::write(STDOUT_FILENO, "ready\n", 6));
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
  ASSERT_TRUE(child.wait_for("ready"));
  // Two left presses with their releases, a movement, a right press, then a key.
  child.type("\x1b[<0;5;5M\x1b[<0;5;5m\x1b[<0;6;5M\x1b[<32;7;5M\x1b[<2;7;5M\x1b[<2;7;5my");
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_TRUE(child.wait_for(reporting_off));
}

TEST(PosixKeyboard, APressIsReadByTheMouseRoutineAlone) {
  TerminalChild child([] {
    Keyboard keyboard;
    keyboard.mouse_presses(0);  // switches reporting on
    static_cast<void>(::write(STDOUT_FILENO, "ready\n", 6));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (keyboard.mouse_presses(0) == 1) {
        return 0;
      }
    }
    return 1;
  });
  ASSERT_TRUE(child.wait_for("ready"));
  child.type("\x1b[<0;5;5M\x1b[<0;5;5m");
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
}

// Reads `count` keys and writes each to the terminal as "key CC SS", the
// character and scan codes in hexadecimal. The terminal is raw, output
// processing off: the line ends are written whole.
int report_keys(Keyboard& keyboard, int count) {
  for (int i = 0; i < count; ++i) {
    const std::optional<BiosKey> key = keyboard.read_key();
    if (!key) {
      return 1;
    }
    char line[16];
    const int n =
        std::snprintf(line, sizeof line, "key %02x %02x\r\n", key->char_code, key->scan_code);
    if (::write(STDOUT_FILENO, line, static_cast<std::size_t>(n)) != n) {
      return 1;
    }
  }
  return 0;
}

TEST(PosixKeyboard, ALoneEscIsTheEscKeyOnceNothingFollowedItForTheDelay) {
  TerminalChild child([] {
    Keyboard keyboard;
    return report_keys(keyboard, 2);
  });
  const auto typed = std::chrono::steady_clock::now();
  child.type("\x1b");
  ASSERT_TRUE(child.wait_for("key 1b 01"));
  EXPECT_GE(std::chrono::steady_clock::now() - typed, Keyboard::usual_escape_delay)
      << "the rest of a sequence may still have come";
  child.type("y");
  ASSERT_TRUE(child.wait_for("key 79 15"));
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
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
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
}

// Reads keys until n: 0 then, 1 when another key than Esc came first.
int read_up_to_n(Keyboard& keyboard) {
  while (const std::optional<BiosKey> key = keyboard.read_key()) {
    if (key->char_code == 'n') {
      return 0;
    }
    if (key->char_code != 0x1B) {
      return 1;  // a key out of the rest of a sequence
    }
  }
  return 2;
}

TEST(PosixKeyboard, TheRestOfASequenceThatSilenceCutOffIsNoKeyWithinTheBound) {
  TerminalChild child([] {
    // Silence of 500 ms cuts a sequence off; its rest may come within 500 ms more.
    Keyboard keyboard(std::chrono::milliseconds(500));
    return read_up_to_n(keyboard);
  });
  // A lone ESC (the Esc key), then the rest of a legacy mouse report whose
  // column byte is "Y"; an SS3 whose final "y" comes late; a CSI cut off in its
  // parameters; each then a gap of silence past the cut, within the bound. Then "n".
  for (const char* part : {"\x1b", "[M YY", "\x1bO", "y", "\x1b[1;", "5y", "n"}) {
    child.type(part);
    std::this_thread::sleep_for(std::chrono::milliseconds(750));
  }
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0) << "1: the rest of a sequence gave a key";
}

TEST(PosixKeyboard, APasteMaySilentlyPauseLongerThanASequence) {
  TerminalChild child([] {
    Keyboard keyboard(std::chrono::milliseconds(100));
    return read_up_to_n(keyboard);
  });
  child.type("\x1b[200~paste");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past any sequence's bound
  child.type("d y\x1b[201~n");
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0) << "1: a key came out of the paste";
}

TEST(PosixKeyboard, AKeyLongAfterASequenceWasCutOffIsAKey) {
  TerminalChild child([] {
    Keyboard keyboard(std::chrono::milliseconds(100));
    const std::optional<BiosKey> key = keyboard.read_key();
    return key && key->char_code == 'y' ? 0 : 1;
  });
  child.type("\x1b[23");  // a function key cut off before its final byte
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  child.type("y");
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
}

TEST(PosixKeyboard, AKeyStatusWithNoKeyWaitsAMillisecondSoThatALoopOfThemDoesNotSpin) {
  TerminalChild child([] {
    Keyboard keyboard;
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
      if (keyboard.key_status() != KeyStatus::none) {
        return 2;
      }
    }
    return std::chrono::steady_clock::now() - begun >= std::chrono::milliseconds(50) ? 0 : 1;
  });
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0) << "1: the calls came back at once";
}

TEST(PosixKeyboard, AKeyStatusWaitsItsMillisecondWhateverASequenceStillAwaits) {
  TerminalChild child([] {
    Keyboard keyboard(std::chrono::seconds(5));                   // an ESC's rest may come for 5 s
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the ESC is typed
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
      if (keyboard.key_status() != KeyStatus::none) {
        return 2;
      }
    }
    return std::chrono::steady_clock::now() - begun < std::chrono::seconds(2) ? 0 : 1;
  });
  child.type("\x1b");
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0) << "1: a key status waited for the rest of the sequence";
}

TEST(PosixKeyboard, KeyStatusesGoOnAfterASignalThatWasHandled) {
  TerminalChild child([] {
    Keyboard keyboard;
    static_cast<void>(::write(STDOUT_FILENO, "ready\n", 6));
    for (int i = 0; i < 1500; ++i) {
      if (keyboard.key_status() != KeyStatus::none) {
        return 1;
      }
    }
    return 0;
  });
  ASSERT_TRUE(child.wait_for("ready"));
  for (int i = 0; i < 5; ++i) {
    ::kill(child.pid(), SIGCONT);  // handled: a wait it interrupts leaves EINTR behind
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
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
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_TRUE(child.wait_for(reporting_off));
}

// Reads of the terminal: the first fails as when another reader took the
// byte that the poll saw (EAGAIN); the one that reads a key raises SIGTERM,
// as if it came with the key.
int reads = 0;
bool raise_with_key = false;
ssize_t read_failing_once(int terminal, void* bytes, size_t count) {
  if (++reads == 1) {
    errno = EAGAIN;
    return -1;
  }
  const ssize_t n = ::read(terminal, bytes, count);
  if (n == 1 && raise_with_key) {
    static_cast<void>(::raise(SIGTERM));  // held back until the routine lets signals through
  }
  return n;
}

TEST(PosixKeyboard, AReadThatFindsNothingAfterAllIsReadAgain) {
  TerminalChild child([] {
    TerminalCalls calls;
    calls.read_input = read_failing_once;
    Keyboard keyboard(Keyboard::usual_escape_delay, calls);
    const std::optional<BiosKey> key = keyboard.read_key();
    return key && key->char_code == 'y' ? 0 : 1;
  });
  child.type("y");
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0) << "1: no key, as if the terminal had hung up";
}

TEST(PosixKeyboard, ASignalThatCameWithTheKeyEndsTheWaitAndTheKeyStaysUnread) {
  TerminalChild child([] {
    TerminalCalls calls;
    calls.read_input = read_failing_once;
    raise_with_key = true;
    Keyboard keyboard(Keyboard::usual_escape_delay, calls);
    return keyboard.read_key() ? 1 : 0;
  });
  child.type("y");
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0) << "1: the key answered after the signal";
}

TEST(PosixKeyboard, ASignalToEndTheRunDuringAKeyStatusEndsIt) {
  TerminalChild child([] {
    Keyboard keyboard;
    for (;;) {
      if (keyboard.key_status() == KeyStatus::never) {
        return 3;  // taken as the end of a wait for a key
      }
    }
  });
  ASSERT_TRUE(child.wait_for("\x1b[?2004h"));
  ::kill(child.pid(), SIGTERM);
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.signal, SIGTERM);
}

// A read of the terminal that ends, as a hung-up terminal's read does,
// leaving errno as an earlier call set it; and one that fails.
ssize_t read_hung_up(int /*terminal*/, void* /*bytes*/, size_t /*count*/) {
  errno = EAGAIN;
  return 0;
}
ssize_t read_failing(int /*terminal*/, void* /*bytes*/, size_t /*count*/) {
  errno = EIO;
  return -1;
}

TEST(PosixKeyboard, AfterAHangUpNoKeyCanComeAndSighupNoLongerEndsTheRun) {
  for (const auto read : {read_hung_up, read_failing}) {
    TerminalChild child([read] {
      TerminalCalls calls;
      calls.read_input = read;
      Keyboard keyboard(Keyboard::usual_escape_delay, calls);
      const bool none = !keyboard.read_key() && keyboard.key_status() == KeyStatus::never;
      keyboard.end_session();
      static_cast<void>(::raise(SIGHUP));  // as the hang-up sends it, once the session has ended
      return none ? 0 : 1;
    });
    child.type("y");  // so that the terminal shows something to read
    const ChildEnd end = child.wait_end();
    EXPECT_FALSE(end.timed_out);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exit_status, 0);
  }
}

TEST(PosixKeyboard, AnEndedSessionLeavesTheOtherDescriptorsAlone) {
  TerminalChild child([] {
    {
      Keyboard keyboard;
      static_cast<void>(keyboard.key_status());
      keyboard.end_session();
    }  // and ends it again
    return ::fcntl(STDOUT_FILENO, F_GETFD) != -1 && ::fcntl(STDIN_FILENO, F_GETFD) != -1 ? 0 : 1;
  });
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
}

TEST(PosixKeyboard, EachRoutineWritesItsPromptOnceTheTerminalIsRaw) {
  TerminalChild child([] {
    Keyboard keyboard;
    static_cast<void>(keyboard.key_status({STDOUT_FILENO, "status? "}));
    static_cast<void>(keyboard.mouse_presses(0, {STDOUT_FILENO, "mouse? "}));
    const std::optional<BiosKey> key = keyboard.read_key({STDOUT_FILENO, "key? "});
    return key && key->char_code == 'y' ? 0 : 1;
  });
  // Bracketed paste is switched on once raw mode is set, before the first prompt.
  ASSERT_TRUE(child.wait_for("\x1b[?2004hstatus? mouse? " + reporting_on + "key? "));
  child.type("y");
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
}

TEST(PosixKeyboard, APromptThatCannotBeWrittenLeavesTheKeyToBeRead) {
  TerminalChild child([] {
    static_cast<void>(::signal(SIGPIPE, SIG_IGN));
    int output[2];
    if (::pipe(output) != 0) {
      return 100;
    }
    ::close(output[0]);  // nobody reads: the write fails
    Keyboard keyboard;
    const std::optional<BiosKey> key = keyboard.read_key({output[1], "question? "});
    return key && key->char_code == 'y' ? 0 : 1;
  });
  child.type("y");
  const ChildEnd end = child.wait_end();
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
}

TEST(PosixKeyboard, WithoutATerminalNoKeyCanCome) {
  const ChildEnd end = run_in_child(
      [] {
        ::setsid();  // a new session: no controlling terminal
        int shown[2];
        if (::pipe(shown) != 0) {
          return 100;
        }
        Keyboard keyboard;
        // The prompts are written all the same, as they stand.
        const bool none = !keyboard.read_key({shown[1], "a "}) &&
                          keyboard.key_status({shown[1], "b "}) == KeyStatus::never &&
                          keyboard.mouse_presses(0, {shown[1], "c "}) == 0 &&
                          keyboard.mouse_presses(2, {shown[1], "d"}) == 0;
        char written[16] = {};
        const ssize_t n = ::read(shown[0], written, sizeof written);
        return none && std::string(written, static_cast<std::size_t>(std::max<ssize_t>(n, 0))) ==
                           "a b c d"
                   ? 0
                   : 1;
      },
      child_timeout);
  EXPECT_EQ(end.exit_status, 0);
}

}  // namespace
}  // namespace platform::posix
