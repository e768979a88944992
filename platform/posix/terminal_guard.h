// Changes to the controlling terminal that no signal can outlast: raw mode
// while keys are read, and the mouse reporting. Whatever signal arrives, the
// terminal is put back as it was found before the signal takes effect.
#pragma once

#include <poll.h>
#include <signal.h>

namespace platform::posix {

// Raw mode on the terminal for as long as it lives: no echo, no line editing,
// no signal keys (Ctrl-C arrives as code 3), CR not translated. What was
// typed ahead is kept.
//
// The signals it handles are blocked first, then their handlers are put in,
// then the mode is changed; they get through only during wait(). So no
// moment exists at which one is lost or ends the process with the terminal
// raw. While the section lives, a signal whose default ends the process puts
// the terminal back and then ends it as its default would; SIGTSTP puts the
// terminal back before the process stops and brings raw mode back when it
// continues. In a section that waits for a key, SIGINT, SIGTERM and SIGHUP
// instead end the wait (ended() tells), so that the run can end normally.
// A signal the process ignores stays ignored.
class RawSection {
 public:
  enum class Purpose { key_wait, poll };

  RawSection(int terminal, Purpose purpose);
  RawSection(const RawSection&) = delete;
  RawSection& operator=(const RawSection&) = delete;
  // Puts the mode back, then the handlers, then lets pending signals through.
  ~RawSection();

  // poll() on one descriptor, `timeout_ms` -1 waiting without end, with the
  // section's signals let through for the wait alone.
  int wait(pollfd& ready, int timeout_ms) const;

  // Whether SIGINT, SIGTERM or SIGHUP ended a wait for a key.
  [[nodiscard]] bool ended() const;
  // Whether the terminal is in raw mode: false when its mode could not be
  // read or set.
  [[nodiscard]] bool is_raw() const;
  // The same, once the signals that came since the last wait have been let
  // through: for the end of a wait, so that none of them is held back past it.
  [[nodiscard]] bool ended_at_last() const;

 private:
  sigset_t mask_before_{};
};

// Switches the terminal's mouse reporting (xterm's button events, SGR
// encoding) on; from then until it is switched off, every signal that ends
// or stops the process switches it off first, and SIGCONT after a stop
// switches it on again.
void switch_mouse_reporting_on(int terminal);
void switch_mouse_reporting_off();

// For a terminal that has hung up: the SIGHUP that a hang-up sends, now or
// later, no longer ends the process, which goes on to end normally.
void ignore_hang_up_signal();

}  // namespace platform::posix
