// The keyboard and the mouse on POSIX: the controlling terminal, read in raw
// mode while a key is awaited, never standard input.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/dos_services.h"

namespace platform::posix {

class SignalWatch;

class Keyboard {
 public:
  Keyboard() = default;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  // Switches the terminal's mouse reporting off again if it was switched on.
  ~Keyboard();

  std::optional<BiosKey> read_key();
  KeyStatus key_status();
  std::uint16_t mouse_presses(std::uint16_t button);

 private:
  // Opens the controlling terminal once; false when there is none.
  bool terminal_ready();
  // Takes what the terminal sends, waiting up to `timeout_ms` (-1: without
  // end) for it. False when no key can ever come: a hang-up, a read error,
  // or a signal to end.
  bool take_input(int timeout_ms, const SignalWatch& watch);
  // Turns the bytes taken into keys and presses, waiting briefly for the
  // rest of a sequence that has only begun.
  void decode_input(const SignalWatch& watch);

  int terminal_ = -1;
  bool looked_for_terminal_ = false;
  bool gone_ = false;  // no key can ever come
  bool mouse_reporting_ = false;
  std::vector<std::uint8_t> input_;
  std::deque<BiosKey> keys_;
  std::array<std::uint16_t, 2> presses_{};
};

}  // namespace platform::posix
