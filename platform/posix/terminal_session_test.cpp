// The terminal session on a pseudo-terminal, in a child process of its own
// so that its signal handlers and mask stay there.
#include "platform/posix/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>

#include "tests/child_process.h"
#include "tests/pty_header.h"

namespace platform::posix {
namespace {

constexpr std::chrono::seconds child_timeout{10};

// Runs `body` on a new pseudo-terminal's slave side, first set to an unusual
// mode, in a child whose exit status is what `body` gives.
int on_terminal(const std::function<int(int slave, const termios& found)>& body) {
  const ChildEnd end = run_in_child(
      [&body] {
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
          return 100;
        }
        termios found{};
        ::tcgetattr(slave, &found);
        found.c_iflag |= ISTRIP | INLCR | IXOFF;  // what raw mode must undo
        found.c_cc[VMIN] = 0;
        ::tcsetattr(slave, TCSANOW, &found);
        ::tcgetattr(slave, &found);
        return body(slave, found);
      },
      child_timeout);
  return end.exit_status;
}

termios mode_of(int terminal) {
  termios mode{};
  ::tcgetattr(terminal, &mode);
  return mode;
}

TEST(TerminalSession, RawModeIsWhatCfmakerawMakesAndTheModeFoundComesBack) {
  EXPECT_EQ(on_terminal([](int slave, const termios& found) {
              termios raw = found;
              ::cfmakeraw(&raw);
              raw.c_cc[VMIN] = 1;
              raw.c_cc[VTIME] = 0;
              {
                const TerminalSession session(slave);
                if (!session.raw() || !same_terminal_mode(mode_of(slave), raw)) {
                  return 1;
                }
              }
              return same_terminal_mode(mode_of(slave), found) ? 0 : 2;
            }),
            0);
}

// Set calls: the first (raw mode) and the third and later succeed; the
// second, the first put-back, fails.
int set_calls = 0;
int set_failing_once(int terminal, int when, const termios* mode) {
  if (++set_calls == 2) {
    errno = EIO;
    return -1;
  }
  return ::tcsetattr(terminal, when, mode);
}

TEST(TerminalSession, APutBackThatFailsIsTriedAgain) {
  EXPECT_EQ(on_terminal([](int slave, const termios& found) {
              TerminalCalls calls;
              calls.set_mode = set_failing_once;
              { const TerminalSession session(slave, calls); }
              if (set_calls < 3) {
                return 1;  // not tried again
              }
              return same_terminal_mode(mode_of(slave), found) ? 0 : 2;
            }),
            0);
}

TEST(TerminalSession, AModeThatSomeoneSetSinceIsLeftAlone) {
  EXPECT_EQ(on_terminal([](int slave, const termios& found) {
              termios theirs = found;
              theirs.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // another run's, say
              {
                const TerminalSession session(slave);
                ::tcsetattr(slave, TCSANOW, &theirs);
              }
              return same_terminal_mode(mode_of(slave), theirs) ? 0 : 1;
            }),
            0);
}

TEST(TerminalSession, ATerminalWhoseModeCannotBeReadIsNotRaw) {
  EXPECT_EQ(on_terminal([](int /*slave*/, const termios& /*found*/) {
              const int not_a_terminal = ::open("/dev/null", O_RDWR);
              const TerminalSession session(not_a_terminal);
              return session.raw() ? 1 : 0;
            }),
            0);
}

}  // namespace
}  // namespace platform::posix
