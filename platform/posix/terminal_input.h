// Turns the bytes a terminal sends into BIOS keys and mouse presses.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dos_services.h"

namespace platform::posix {

struct TerminalEvent {
  enum class Kind : std::uint8_t { nothing, key, mouse_press };
  Kind kind = Kind::nothing;
  BiosKey key;               // for Kind::key
  std::uint16_t button = 0;  // for Kind::mouse_press: 0 left, 1 right
};

// Decodes the key, mouse report or escape sequence at the start of `bytes`
// and gives the number of bytes it takes (at least 1), writing `event` (an
// unknown sequence gives Kind::nothing). While `complete` is false, bytes
// that are only the start of a sequence give 0: more may follow. Once they
// are `complete`, a lone ESC is the Esc key and an unfinished sequence is
// dropped whole. REQUIRES: `bytes` is not empty.
std::size_t decode_terminal_input(std::span<const std::uint8_t> bytes, bool complete,
                                  TerminalEvent& event);

}  // namespace platform::posix
