// Turns the bytes a terminal sends into BIOS keys and mouse presses.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dos_services.h"

namespace platform::posix {

// What a sequence opens whose end lies past any length worth holding: the
// bytes up to that end carry no key and are passed over as they come.
enum class Skip : std::uint8_t {
  none,
  to_string_end,  // a terminal string (OSC, DCS, APC, PM, SOS): up to BEL or ESC backslash
  to_final_byte,  // the rest of an overlong control sequence: up to its final byte
  to_paste_end,   // a bracketed paste: up to ESC [ 2 0 1 ~
};

struct TerminalEvent {
  enum class Kind : std::uint8_t { nothing, key, mouse_press, opens_skip };
  Kind kind = Kind::nothing;
  BiosKey key;               // for Kind::key
  std::uint16_t button = 0;  // for Kind::mouse_press: 0 left, 1 right
  Skip skip = Skip::none;    // for Kind::opens_skip
};

// Passes over the bytes of what a Kind::opens_skip event opened, one at a time.
class SkippedInput {
 public:
  void start(Skip until) {
    until_ = until;
    matched_ = 0;
  }
  // Silence on the line: what was passed over has ended.
  void stop() { until_ = Skip::none; }
  [[nodiscard]] bool active() const { return until_ != Skip::none; }
  // Takes the next byte; false when it is no part of what is passed over (a
  // control byte inside a control sequence breaks it off), and then the skip
  // has ended and the byte is input of its own.
  bool take(std::uint8_t byte);

 private:
  Skip until_ = Skip::none;
  std::size_t matched_ = 0;  // bytes of the ending seen so far
};

// Decodes the key, mouse report or escape sequence at the start of `bytes`
// and gives the number of bytes it takes (at least 1), writing `event` (an
// unknown sequence gives Kind::nothing). While `complete` is false, bytes
// that are only the start of a sequence give 0: more may follow. Once they
// are `complete`, a lone ESC is the Esc key and an unfinished sequence is
// dropped whole. A terminal string, a bracketed paste and an overlong control
// sequence give Kind::opens_skip once their opening is taken; their bytes then
// go to a SkippedInput. REQUIRES: `bytes` is not empty.
std::size_t decode_terminal_input(std::span<const std::uint8_t> bytes, bool complete,
                                  TerminalEvent& event);

}  // namespace platform::posix
