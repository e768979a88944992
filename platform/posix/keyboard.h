// The keyboard and the mouse on POSIX: the controlling terminal, read in raw
// mode while a key is awaited, never standard input.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dos_services.h"
#include "platform/emulated/key_buffer.h"
#include "platform/posix/terminal_input.h"

namespace platform::posix {

class RawSection;

class Keyboard {
 public:
  // How long the rest of an escape sequence may take before a lone ESC
  // counts as the Esc key: long enough for a slow link or a loaded machine.
  static constexpr std::chrono::milliseconds usual_escape_delay{300};

  explicit Keyboard(std::chrono::milliseconds escape_delay = usual_escape_delay);
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  // Switches the terminal's mouse reporting off again if it was switched on.
  ~Keyboard();

  std::optional<BiosKey> read_key();
  KeyStatus key_status();
  std::uint16_t mouse_presses(std::uint16_t button);

 private:
  enum class Input : std::uint8_t { taken, none, gone };

  // Opens the controlling terminal once; false when there is none.
  bool terminal_ready();
  // Takes one byte from the terminal, waiting up to `timeout_ms` (-1: without end).
  Input take_byte(int timeout_ms, const RawSection& section, std::uint8_t& byte);
  // Takes the bytes of one key or mouse report, and no byte beyond it, so that
  // what follows stays queued in the terminal for the next program. Only the
  // first byte is awaited for `timeout_ms`; the rest of a sequence that has
  // begun is awaited for the escape delay.
  Input take_event(int timeout_ms, const RawSection& section, TerminalEvent& event);
  // Drops the `used` bytes of a decoded event; one that opens a skip starts it.
  void take_decoded(std::size_t used, TerminalEvent& event);
  // Files a taken event: a key into the keyboard buffer, a press into its count.
  void file_event(const TerminalEvent& event);
  // Takes the events that have come, up to the first key; waits up to
  // `timeout_ms` for the first of them.
  void take_waiting_events(int timeout_ms, const RawSection& section);

  int escape_delay_ms_;
  int skip_silence_ms_;
  int terminal_ = -1;
  bool looked_for_terminal_ = false;
  bool mouse_reporting_ = false;
  std::vector<std::uint8_t> sequence_;  // the bytes of an event taken so far
  std::vector<std::uint8_t> cut_off_;   // the last sequence that silence ended
  SkippedInput skipped_;
  emulated::KeyBuffer keys_;  // the keyboard buffer and the press counts
};

}  // namespace platform::posix
