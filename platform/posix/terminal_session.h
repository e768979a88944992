// The controlling terminal while keys are awaited: raw mode, bracketed paste
// and mouse reporting, and the signal handling that keeps them from
// outlasting the run, all owned by one object for as long as it lives.
#pragma once

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string_view>

namespace platform::posix {

// The calls a session makes to read and set the terminal's mode, and the
// keyboard's read of its bytes. A test may give others (one that fails once,
// say); each must be safe in a signal handler.
struct TerminalCalls {
  int (*get_mode)(int terminal, termios* mode) = ::tcgetattr;
  int (*set_mode)(int terminal, int when, const termios* mode) = ::tcsetattr;
  int (*discard_input)(int terminal, int queue) = ::tcflush;
  ssize_t (*read_input)(int terminal, void* bytes, size_t count) = ::read;
};

// The same input, output, control and local flags and control characters.
bool same_terminal_mode(const termios& a, const termios& b);

// One session on the terminal, from the first key routine of the run to its
// end. REQUIRES: no other session lives in the process.
//
// It takes the terminal's mode once, when it begins, and switches raw mode on
// as cfmakeraw makes it (no echo, no line editing, no signal keys: Ctrl-C,
// Ctrl-\ and Ctrl-Z arrive as codes 3, 1Ch and 1Ah; no ISTRIP, CS8, no CR or
// case mapping, no output processing), with what was typed ahead kept, and
// then bracketed paste (where `bracketed_paste`: the terminal declares a type
// that takes such switches). Only where the mode it replaces strips the eighth bit
// (ISTRIP, or characters of fewer than 8 bits) is what was typed ahead
// discarded: it was stripped as it came, so that D9h, the first byte of an
// Arabic letter, waits there as "Y". It puts the mode found back on every way out: at its
// end, before a signal ends the process, before SIGTSTP stops it. It puts it
// back only while the terminal is still in the mode this session set, so
// that a second run on the same terminal, which found this one's raw mode,
// never leaves that behind; a put-back that fails is tried again. A session
// that resumes (SIGCONT) and finds the terminal in a mode other than the one
// it set takes that mode as the one to put back: another run that found this
// one's raw mode has put back its own since. Bracketed paste and mouse
// reporting are switched off on every way out.
//
// Its handlers stay in while it lives. Within a keyboard routine, between
// hold_signals() and let_signals_through(), the signals sent from outside are
// blocked and get through only during wait(); the session's own beginning
// and end block them too. So none is lost, none ends a wait unseen, and none
// ends the process raw. While the session lives:
// - SIGINT, SIGTERM and SIGHUP end a wait for a key (ended() tells), so that
//   the run ends normally; once one has, they no longer end the process, then
//   or after the session; elsewhere they end the process as the others do;
// - every other signal whose default ends the process (and every fault)
//   puts the terminal back and then takes its default action;
// - SIGTSTP, SIGTTIN and SIGTTOU (sent from outside, or by the kernel at a
//   read or a mode change from the background) put the terminal back before
//   the process stops, and a SIGCONT that comes while they do cancels the
//   stop, as it cancels a stop signal that the kernel handles itself (but
//   for one in the moment between the handler's look for it and its stop);
// - SIGCONT, whatever stopped the process (those, or SIGSTOP), brings raw
//   mode, bracketed paste and mouse reporting back in the foreground; in
//   the background it puts the mode found back, if raw mode is still set;
// - the session's own put-back goes through from the background too
//   (SIGTTOU blocked for it), never stopping the run there;
// - a signal that the process ignores stays ignored.
// A run in the background never changes the terminal's mode: where SIGTTOU
// is ignored or blocked, so that the kernel would let the change through
// instead of stopping the run, the session sets raw mode only while the run's
// process group is the terminal's foreground group. A session begun in the
// background is then not raw (no key can be read); one continued in the
// background sets raw mode when the run, stopped by SIGTTIN at its next read,
// is brought to the foreground.
class TerminalSession {
 public:
  // Begins within a hold of the signals (hold_signals()), which the routine
  // that begins it ends with let_signals_through().
  TerminalSession(int terminal, bool bracketed_paste, const TerminalCalls& calls = {});
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  // Puts the terminal back, then the handlers, then the signal mask.
  ~TerminalSession();

  // Whether raw mode is on: false when the terminal's mode could not be read
  // or set, and then nothing else was changed.
  [[nodiscard]] bool raw() const { return raw_set_ != 0; }

  // Holds the signals from outside back for a keyboard routine, if they are
  // not yet; `awaiting_key` when it waits for a key, which SIGINT, SIGTERM
  // and SIGHUP then end.
  void hold_signals(bool awaiting_key);
  // The routine's end: the signals held back since its last wait get through,
  // still ending the wait for a key if they may, then the mask is as before.
  void let_signals_through();
  // poll() on the terminal until it can be read or `until` passes (nullopt:
  // without end), with the signals let through for the wait alone.
  // REQUIRES: within hold_signals().
  int wait(pollfd& ready, std::optional<std::chrono::steady_clock::time_point> until) const;
  // Writes `bytes` to `fd` (the question before a wait, a line after it).
  // A write that may wait for room has the signals let through, as wait()
  // has; the writing stops when SIGINT, SIGTERM or SIGHUP has come since it
  // began and not ended the process: a signal that ends the wait, or one
  // after it, so that an output that takes nothing cannot keep the run from
  // its end. REQUIRES: within hold_signals().
  void write_awaited(int fd, std::string_view bytes) const;
  // Lets the signals held back since the last wait through once.
  void take_held_signals() const;
  // Whether SIGINT, SIGTERM or SIGHUP ended a wait for a key.
  [[nodiscard]] bool ended() const { return ended_ != 0; }

  // Switches the terminal's mouse reporting (button events, SGR encoding) on
  // until the session ends.
  void switch_mouse_reporting_on();
  // The terminal hung up: the SIGHUP that a hang-up sends, now or after the
  // session, no longer ends the process, which goes on to end normally.
  void hang_up();

 private:
  // Reads the mode, switches raw mode and then bracketed paste on, unless
  // the mode may not be changed now.
  void begin_raw_mode();
  // All of these are safe in a signal handler.
  // Sets raw mode over `replaced`, the mode the terminal is in; false when it
  // could not be set.
  bool set_raw_mode_over(const termios& replaced) const;
  // Puts the mode found back, from the background too.
  void put_terminal_back() const;
  // The same, where a change from the background goes through.
  void put_found_mode_back() const;
  void bring_raw_mode_back();
  // Reads back the raw mode just set, as the terminal holds it.
  void look_at_raw_mode();
  // Whether `mode` is the raw mode this session set.
  [[nodiscard]] bool in_own_raw_mode(const termios& mode) const;
  // Writes a switch of bracketed paste, if the terminal takes one.
  void switch_paste(std::string_view switching) const;
  // Whether the session may change the terminal's mode now: the kernel
  // stops a run in the background that tries, or the run is in the foreground.
  [[nodiscard]] bool may_set_mode() const;
  // Whether the run's process group is the terminal's foreground group (or,
  // where that cannot be told, the kernel stops a change from the background).
  [[nodiscard]] bool in_front() const;
  static void on_ending_signal(int signal);
  static void on_terminating_signal(int signal);
  // SIGTSTP, SIGTTIN and SIGTTOU.
  static void on_stop(int signal);
  static void on_continue(int signal);
  void put_handlers_in();
  void take_handlers_out();

  int terminal_;
  TerminalCalls calls_;
  bool bracketed_paste_;
  termios found_{};         // the mode to put back: found at the start, or on a resume
  termios raw_mode_{};      // the mode the session sets
  termios raw_as_seen_{};   // the same, as the terminal reported it once set
  sigset_t mask_before_{};  // while the session begins or ends, or a routine holds signals
  volatile std::sig_atomic_t raw_set_ = 0;     // raw mode was set: the mode found is to go back
  volatile std::sig_atomic_t raw_wanted_ = 0;  // a continue brings raw mode back
  volatile std::sig_atomic_t mouse_on_ = 0;
  volatile std::sig_atomic_t awaiting_key_ = 0;
  volatile std::sig_atomic_t ended_ = 0;
  volatile std::sig_atomic_t ending_signals_ = 0;  // how many ended a wait or came after
  // The kernel lets a mode change from the background through (SIGTTOU
  // ignored or blocked when the session began), instead of stopping the run.
  bool background_may_set_mode_ = false;
  bool holding_ = false;                    // within hold_signals()
  pid_t process_ = 0;                       // this process, for a stop handler to raise its stop
  volatile std::sig_atomic_t hung_up_ = 0;  // read by the SIGHUP handler
  struct sigaction previous_actions_[NSIG] {};
  bool replaced_[NSIG]{};
};

}  // namespace platform::posix
