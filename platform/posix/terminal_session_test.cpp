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

// Whether a byte typed ahead in a mode with `change` made is still there to
// be read once a session with `calls` has begun. A mode that strips the
// eighth bit queued D9h, the first byte of an Arabic letter, as "Y", so such
// bytes must go.
bool typed_ahead_kept(void (*change)(termios&), const TerminalCalls& calls = {}) {
  const ChildEnd end = run_in_child(
      [change, &calls] {
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
          return 100;
        }
        termios mode = mode_of(slave);
        mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // so that the byte is queued for reading
        mode.c_cc[VMIN] = 1;
        change(mode);
        ::tcsetattr(slave, TCSANOW, &mode);
        if (::write(master, "\xd9", 1) != 1) {
          return 101;
        }
        pollfd queued{.fd = slave, .events = POLLIN, .revents = 0};
        if (::poll(&queued, 1, 5000) != 1) {
          return 102;
        }
        const TerminalSession session(slave, calls);
        pollfd still{.fd = slave, .events = POLLIN, .revents = 0};
        return ::poll(&still, 1, 0) == 1 ? 0 : 1;
      },
      child_timeout);
  return end.exit_status == 0;
}

// A pseudo-terminal keeps 8-bit characters whatever it is told; a serial
// line set to 7 is reported so.
int get_mode_of_a_7_bit_line(int terminal, termios* mode) {
  const int result = ::tcgetattr(terminal, mode);
  mode->c_cflag = (mode->c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7;
  return result;
}

TEST(TerminalSession, WhatAModeThatStripsTheEighthBitQueuedIsDiscarded) {
  EXPECT_TRUE(typed_ahead_kept([](termios&) {}));
  EXPECT_FALSE(typed_ahead_kept([](termios& mode) { mode.c_iflag |= ISTRIP; }));
  TerminalCalls seven_bits;
  seven_bits.get_mode = get_mode_of_a_7_bit_line;
  EXPECT_FALSE(typed_ahead_kept([](termios&) {}, seven_bits));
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
