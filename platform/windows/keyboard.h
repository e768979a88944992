// The keyboard and the mouse on Windows: the console's input records, read
// from the console itself (CONIN$), never from standard input.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/dos_services.h"
#include "platform/emulated/key_buffer.h"
#include "platform/windows/console_session.h"
#include "platform/windows/scoped_handle.h"

namespace platform::windows {

class Keyboard {
 public:
  // `console_input` is the console's input to read; by default the console
  // the process is attached to, opened at the first call that needs it.
  Keyboard() = default;
  explicit Keyboard(ScopedHandle console_input);
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  // Ends the mouse reporting, if it was started.
  ~Keyboard() = default;

  std::optional<BiosKey> read_key();
  KeyStatus key_status();
  // The first call starts the mouse reporting: from then on the console's
  // input gives mouse records, quick edit (which would take the clicks for
  // itself) is off, and the mode stays so between calls, so that no press
  // made between two of them is lost.
  std::uint16_t mouse_presses(std::uint16_t button);
  // Puts the console's input mode back as it was before the reporting began.
  void end_mouse_reporting();

 private:
  // Opens the console's input once; false when there is no console.
  bool console_ready();
  // Takes one waiting input record, and none beyond it, so that what follows
  // stays queued for the next program; files a key or a press.
  void take_record();
  // Takes the records that have come, up to the first key; waits up to
  // `timeout_ms` for the first of them.
  void take_waiting_records(DWORD timeout_ms, const ConsoleSession::Routine& routine);
  void file_mouse_state(DWORD buttons);

  ScopedHandle console_;
  // The console's mode while keys are read or the mouse reports; ended
  // before the console's handle is closed.
  ConsoleSession session_;
  bool looked_for_console_ = false;
  DWORD buttons_down_ = 0;
  emulated::KeyBuffer keys_;  // the keyboard buffer and the press counts
};

}  // namespace platform::windows
