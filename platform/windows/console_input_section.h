// The console input mode while keys are read, put back on every way out.
#pragma once

#include <windows.h>

namespace platform::windows {

// For as long as it lives, the console's input gives every key as a record:
// no line input, no echo, no processed input (Ctrl-C arrives as a key), no
// virtual-terminal sequences; mouse records only when the mouse is in use.
// What was typed ahead is kept.
//
// A console control event (Ctrl-Break, Ctrl-C sent from outside, the console
// being closed, logoff, shutdown) puts the mode back first. In a section that
// waits for a key it then ends the wait (ended() tells) and the run goes on to
// end normally; in a poll the event takes its default course. The handler is
// in place before the mode changes and is taken away only after it is back.
// A crash (an exception nothing handles) or an abort puts the mode back too,
// before it takes its course.
//
// A section made while another one holds the mode (the mouse's, held from
// its first report to the end) leaves mode and handler to that one and only
// says what it is for.
class ConsoleInputSection {
 public:
  enum class Purpose { key_wait, poll };

  ConsoleInputSection(HANDLE console, Purpose purpose, bool mouse_in_use = false);
  ConsoleInputSection(const ConsoleInputSection&) = delete;
  ConsoleInputSection& operator=(const ConsoleInputSection&) = delete;
  ~ConsoleInputSection();

  // Waits up to `timeout_ms` (INFINITE: without end) for input or a control
  // event; true when input is there.
  [[nodiscard]] bool wait_for_input(DWORD timeout_ms) const;

  // Whether a control event ended a wait for a key.
  [[nodiscard]] bool ended() const;

 private:
  HANDLE console_;
  bool holds_mode_ = false;  // this section, not an outer one, set the mode and handler
  bool mode_changed_ = false;
};

}  // namespace platform::windows
