// The keyboard and the mouse on POSIX: the controlling terminal, read in raw
// mode while a key is awaited, never standard input.
#pragma once

#include <signal.h>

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
  // SIGINT, SIGTERM and SIGHUP: the signals that end a wait for a key.
  static constexpr std::size_t ending_signal_count = 3;

  Keyboard() = default;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  // Switches the terminal's mouse reporting off again if it was switched on;
  // until then SIGINT, SIGTERM and SIGHUP switch it off before they end the program.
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
  // The signal handlers that were in place before mouse reporting went on.
  std::array<struct sigaction, ending_signal_count> before_mouse_{};
};

}  // namespace platform::posix
