// The terminal session on a pseudo-terminal, in a child process of its own
// so that its signal handlers and mask stay there.
#include "platform/posix/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>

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
                const TerminalSession session(slave, true);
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
              { const TerminalSession session(slave, true, calls); }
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
                const TerminalSession session(slave, true);
                ::tcsetattr(slave, TCSANOW, &theirs);
              }
              return same_terminal_mode(mode_of(slave), theirs) ? 0 : 1;
            }),
            0);
}

TEST(TerminalSession, AModeFoundOnAResumeIsTheOneToPutBack) {
  EXPECT_EQ(
      on_terminal([](int slave, const termios& found) {
        // Put back meanwhile by another run, which had found this one's raw
        // mode; in a flag that raw mode keeps, its mode differs.
        termios theirs = found;
        theirs.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
        termios raw = theirs;
        ::cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        {
          TerminalSession session(slave, true);
          session.let_signals_through();
          ::tcsetattr(slave, TCSANOW, &theirs);
          static_cast<void>(::raise(SIGCONT));
          if (!same_terminal_mode(mode_of(slave), raw)) {
            return 1;  // not raw again, or not raw over their mode
          }
          static_cast<void>(::raise(SIGCONT));  // raw as it set it: the mode to put back stays
        }
        return same_terminal_mode(mode_of(slave), theirs) ? 0 : 2;
      }),
      0);
}

TEST(TerminalSession, OnceASignalHasEndedTheWaitNoMoreEndTheProcess) {
  EXPECT_EQ(on_terminal([](int slave, const termios& /*found*/) {
              {
                TerminalSession session(slave, true);
                session.hold_signals(true);
                static_cast<void>(::raise(SIGTERM));  // held back until the wait
                pollfd ready{slave, POLLIN, 0};
                session.wait(ready, std::chrono::steady_clock::now() + std::chrono::seconds(5));
                if (!session.ended()) {
                  return 1;
                }
                session.let_signals_through();
                static_cast<void>(::raise(SIGINT));  // after the wait, before the answer line
                session.hold_signals(false);
                static_cast<void>(::raise(SIGHUP));  // pending as the session ends
              }
              for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
                static_cast<void>(::raise(signal));  // after the session, before the program's end
              }
              return 0;
            }),
            0);
}

TEST(TerminalSession, EveryHoldHoldsTheSignalsBackAndEveryLetThroughEndsIt) {
  EXPECT_EQ(on_terminal([](int slave, const termios& /*found*/) {
              TerminalSession session(slave, true);
              int result = 0;
              for (int round = 0; round < 2; ++round) {
                sigset_t mask;
                ::sigprocmask(SIG_SETMASK, nullptr, &mask);
                if (sigismember(&mask, SIGINT) != 1 || sigismember(&mask, SIGCONT) != 1) {
                  result |= 1;  // not held
                }
                session.let_signals_through();
                ::sigprocmask(SIG_SETMASK, nullptr, &mask);
                if (sigismember(&mask, SIGINT) != 0) {
                  result |= 2;  // still held
                }
                session.hold_signals(false);
              }
              return result;
            }),
            0);
}

TEST(TerminalSession, OutsideAWaitForAKeySigtermEndsTheProcess) {
  const ChildEnd end = run_in_child(
      [] {
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
          return 100;
        }
        TerminalSession session(slave, true);
        session.hold_signals(true);  // a routine that awaited a key, and has ended
        session.let_signals_through();
        static_cast<void>(::raise(SIGTERM));
        return 0;
      },
      child_timeout);
  EXPECT_EQ(end.signal, SIGTERM);
}

TEST(TerminalSession, BracketedPasteIsSwitchedOnlyWhereTheTerminalTakesItAndComesBackWithMouse) {
  for (const bool paste : {true, false}) {
    const ChildEnd end = run_in_child(
        [paste] {
          int master = -1;
          int slave = -1;
          if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            return 100;
          }
          {
            TerminalSession session(slave, paste);
            session.switch_mouse_reporting_on();
            session.let_signals_through();
            static_cast<void>(::raise(SIGCONT));  // both switched on again
          }
          // The master gets the bytes a moment later: wait for them.
          const std::string on = "\x1b[?1000h\x1b[?1006h";
          const std::string off = "\x1b[?1006l\x1b[?1000l";
          const std::string paste_on = paste ? "\x1b[?2004h" : "";
          const std::string paste_off = paste ? "\x1b[?2004l" : "";
          std::string expected = paste_on;
          for (const std::string* part : {&on, &paste_on, &on, &paste_off, &off}) {
            expected += *part;
          }
          std::string seen;
          pollfd written{master, POLLIN, 0};
          while (seen.size() < expected.size()) {
            if (::poll(&written, 1, 5000) != 1) {
              break;
            }
            char chunk[64];
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0) {
              break;
            }
            seen.append(chunk, static_cast<std::size_t>(n));
          }
          return seen == expected ? 0 : 1;
        },
        child_timeout);
    EXPECT_EQ(end.exit_status, 0) << paste;
  }
}

// Runs `body` with a new pseudo-terminal as its controlling terminal, in a
// child that leads the terminal's session (its process group is orphaned,
// so that the kernel discards a stop by SIGTSTP); its exit status is what
// `body` gives.
int on_controlling_terminal(const std::function<int(int terminal)>& body) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::_exit(body(STDIN_FILENO));
  }
  const ChildEnd end = wait_for_child(pid, std::chrono::steady_clock::now() + child_timeout);
  ::close(master);
  return end.exit_status;
}

bool is_raw(int terminal) { return (mode_of(terminal).c_lflag & ICANON) == 0; }

TEST(TerminalSession, AStopThatTheKernelDiscardsLeavesTheTerminalRaw) {
  EXPECT_EQ(on_controlling_terminal([](int terminal) {
              TerminalSession session(terminal, true);
              session.let_signals_through();
              static_cast<void>(::raise(SIGTSTP));  // put back, no stop, no SIGCONT
              return is_raw(terminal) ? 0 : 1;
            }),
            0);
}

// Set calls: the first sets raw mode; just before the second, the put-back
// before a stop, a SIGCONT comes from outside.
int set_continued_at_put_back(int terminal, int when, const termios* mode) {
  if (++set_calls == 2) {
    static_cast<void>(::kill(::getpid(), SIGCONT));
  }
  return ::tcsetattr(terminal, when, mode);
}

TEST(TerminalSession, ASigcontWhileTheTerminalIsPutBackForAStopCancelsTheStop) {
  // In a process group of its own, kept from being orphaned by its parent
  // in another group of the session: a stop is real, and one raised after
  // its SIGCONT has come keeps the child stopped past its time-out.
  EXPECT_EQ(on_terminal([](int slave, const termios& /*found*/) {
              ::setpgid(0, 0);
              set_calls = 0;
              TerminalCalls calls;
              calls.set_mode = set_continued_at_put_back;
              TerminalSession session(slave, false, calls);
              session.let_signals_through();
              static_cast<void>(::raise(SIGTSTP));
              return set_calls >= 3 && is_raw(slave) ? 0 : 1;  // put back, then raw again
            }),
            0);
}

TEST(TerminalSession, AContinueInTheBackgroundLeavesTheModeToTheForeground) {
  // With SIGTTOU ignored nothing would stop a change from the background.
  EXPECT_EQ(on_controlling_terminal([](int terminal) {
              static_cast<void>(::signal(SIGTTOU, SIG_IGN));
              const termios found = mode_of(terminal);
              TerminalSession session(terminal, true);
              session.let_signals_through();
              // Another job takes the foreground, in a process group of its own.
              const pid_t job = ::fork();
              if (job == 0) {
                ::setpgid(0, 0);
                ::pause();
                ::_exit(0);
              }
              ::setpgid(job, job);
              const bool moved = ::tcsetpgrp(terminal, job) == 0;
              ::tcsetattr(terminal, TCSANOW, &found);  // as that job's shell left it
              static_cast<void>(::raise(SIGCONT));
              const bool left_alone = same_terminal_mode(mode_of(terminal), found);
              ::tcsetpgrp(terminal, ::getpgrp());
              ::kill(job, SIGKILL);
              ::waitpid(job, nullptr, 0);
              return moved && left_alone ? 0 : 1;
            }),
            0);
}

TEST(TerminalSession, ASessionBegunInTheBackgroundWithSigttouBlockedLeavesTheMode) {
  EXPECT_EQ(on_controlling_terminal([](int terminal) {
              sigset_t ttou;
              sigemptyset(&ttou);
              sigaddset(&ttou, SIGTTOU);
              ::sigprocmask(SIG_BLOCK, &ttou, nullptr);  // nothing stops a change then
              const termios found = mode_of(terminal);
              const pid_t job = ::fork();
              if (job == 0) {
                ::setpgid(0, 0);
                ::pause();
                ::_exit(0);
              }
              ::setpgid(job, job);
              const bool moved = ::tcsetpgrp(terminal, job) == 0;
              bool left_alone = false;
              {
                const TerminalSession session(terminal, true);
                left_alone = !session.raw() && same_terminal_mode(mode_of(terminal), found);
              }
              ::tcsetpgrp(terminal, ::getpgrp());
              ::kill(job, SIGKILL);
              ::waitpid(job, nullptr, 0);
              return moved && left_alone ? 0 : 1;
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
        const TerminalSession session(slave, true, calls);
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

volatile std::sig_atomic_t caught = 0;
void catch_signal(int signal) { caught = signal; }

TEST(TerminalSession, TheActionsFoundComeBackAtItsEnd) {
  EXPECT_EQ(on_terminal([](int slave, const termios& /*found*/) {
              struct sigaction own {};
              own.sa_handler = catch_signal;
              sigemptyset(&own.sa_mask);
              ::sigaction(SIGHUP, &own, nullptr);
              { const TerminalSession session(slave, true); }
              static_cast<void>(::raise(SIGHUP));
              return caught == SIGHUP ? 0 : 1;
            }),
            0);
}

int set_failing(int /*terminal*/, int /*when*/, const termios* /*mode*/) {
  errno = EIO;
  return -1;
}

int set_calls_refused = 0;
// Refuses as many calls as a session makes to set raw mode, then sets.
int set_failing_at_first(int terminal, int when, const termios* mode) {
  if (++set_calls_refused <= 8) {
    errno = EIO;
    return -1;
  }
  return ::tcsetattr(terminal, when, mode);
}

TEST(TerminalSession, ATerminalWhoseModeCannotBeSetIsNotRawNorAfterAContinue) {
  EXPECT_EQ(on_terminal([](int slave, const termios& found) {
              TerminalCalls calls;
              calls.set_mode = set_failing_at_first;
              TerminalSession session(slave, true, calls);
              session.let_signals_through();
              static_cast<void>(::raise(SIGCONT));
              return !session.raw() && same_terminal_mode(mode_of(slave), found) ? 0 : 1;
            }),
            0);
}

TEST(TerminalSession, ATerminalWhoseModeCannotBeSetIsNotRaw) {
  EXPECT_EQ(on_terminal([](int slave, const termios& found) {
              TerminalCalls calls;
              calls.set_mode = set_failing;
              const TerminalSession session(slave, true, calls);
              return !session.raw() && same_terminal_mode(mode_of(slave), found) ? 0 : 1;
            }),
            0);
}

TEST(TerminalSession, ATerminalWhoseModeCannotBeReadIsNotRaw) {
  EXPECT_EQ(on_terminal([](int /*slave*/, const termios& /*found*/) {
              const int not_a_terminal = ::open("/dev/null", O_RDWR);
              const TerminalSession session(not_a_terminal, true);
              return session.raw() ? 1 : 0;
            }),
            0);
}

// A hang-up ends the wait by the read that finds it; the SIGHUP that the
// hang-up also sends may come after the wait, and must not end the run.
TEST(TerminalSession, ASighupAfterTheHangUpWasFoundEndsNothing) {
  EXPECT_EQ(on_terminal([](int slave, const termios& found) {
              TerminalSession session(slave, true);
              session.hang_up();
              session.let_signals_through();
              static_cast<void>(::raise(SIGHUP));
              return session.raw() && !same_terminal_mode(mode_of(slave), found) ? 0 : 1;
            }),
            0);
}

}  // namespace
}  // namespace platform::posix
