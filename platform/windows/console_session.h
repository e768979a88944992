// The console's input while keys are read: its mode, the control events
// (Ctrl-C, Ctrl-Break, the console closed) and the put-back on every way
// out, all owned by one object for as long as it lives.
#pragma once

#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/windows/scoped_handle.h"

namespace platform::windows {

// While the mode is held, the console's input gives every key as a record:
// no line input, no echo, no processed input (Ctrl-C arrives as a key), no
// virtual-terminal sequences; mouse records only when the mouse is in use.
// What was typed ahead is kept. The mode is held by each keyboard routine
// (a Routine) and by the mouse reporting, from its first report until
// end_mouse_reporting(); it is taken when the first of them begins and put
// back when the last one ends.
//
// A console control event (Ctrl-Break, Ctrl-C sent from outside, the console
// being closed, logoff, shutdown) puts the mode back first. In a routine that
// waits for a key it then ends the wait (ended() tells) and the run goes on to
// end normally; elsewhere the event takes its default course. The handler is
// in place before the mode changes and is taken away only after it is back.
// A crash (an exception nothing handles) or an abort puts the mode back too,
// before it takes its course.
//
// A process has one console: while one session holds the mode, another that
// begins a routine leaves mode and handlers to that one.
class ConsoleSession {
 public:
  enum class Purpose : unsigned char { key_wait, poll };

  ConsoleSession() = default;
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;
  // Puts the mode back, if the mouse reporting still holds it.
  ~ConsoleSession();

  // One keyboard routine's hold of `console`'s input.
  class Routine {
   public:
    Routine(ConsoleSession& session, HANDLE console, Purpose purpose);
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Waits up to `timeout_ms` (INFINITE: without end) for input or a control
    // event; true when input is there.
    [[nodiscard]] bool wait_for_input(DWORD timeout_ms) const;
    // Whether a control event ended a wait for a key.
    [[nodiscard]] bool ended() const { return session_.ended_.load(); }

   private:
    ConsoleSession& session_;
    HANDLE console_;
  };

  // Holds the mode, with mouse records and quick edit off, from now until
  // end_mouse_reporting(), so that no press made between two reports is lost.
  void start_mouse_reporting(HANDLE console);
  void end_mouse_reporting();

 private:
  using AbortHandler = void (*)(int);

  // One more hold of the mode; the first takes it and puts the handlers in.
  void hold(HANDLE console, bool mouse_in_use);
  // One hold less; the last puts the mode back, then takes the handlers out.
  void let_go();
  void take_mode(HANDLE console, bool mouse_in_use);
  void give_mode_back();
  // Safe on any thread, at any moment while the mode is held.
  void put_mode_back() const;
  static BOOL WINAPI on_control_event(DWORD event);
  static LONG WINAPI on_crash(EXCEPTION_POINTERS* exception);
  static void on_abort(int signal_number);

  // The session whose handlers are in, for the handlers; and how many
  // handlers are running, so that a session outlives the handlers that see it.
  static std::atomic<ConsoleSession*> holder_;
  static std::atomic<int> handlers_running_;

  HANDLE console_ = nullptr;  // while the mode is held
  DWORD mode_before_ = 0;
  int holds_ = 0;
  bool holds_mode_ = false;  // this session set the mode and the handlers
  bool mode_changed_ = false;
  bool mouse_holds_ = false;
  std::atomic<bool> awaiting_key_{false};
  std::atomic<bool> ended_{false};
  // Signalled by a control event that ends a wait for a key.
  ScopedHandle control_event_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // What was in place before the handlers went in: the filter of exceptions
  // nothing handles (which runs on the crashing thread), the abort's handler.
  std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> crash_filter_before_{nullptr};
  std::atomic<AbortHandler> abort_handler_before_{SIG_DFL};
};

}  // namespace platform::windows
