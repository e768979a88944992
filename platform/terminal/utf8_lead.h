// The lead bytes of well-formed UTF-8, for the input decoder and the console.
#pragma once

#include <cstdint>

namespace platform::terminal {

struct Utf8Lead {
  std::uint8_t first, last;  // the lead bytes it covers
  std::uint8_t length;       // of the whole letter, lead included
  std::uint8_t low, high;    // the range of the second byte; later ones are 80h-BFh
};

// The lead that `byte` is, or nullptr for a byte that leads no letter.
inline const Utf8Lead* utf8_lead(std::uint8_t byte) {
  static constexpr Utf8Lead leads[] = {
      {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
      {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
      {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  for (const Utf8Lead& lead : leads) {
    if (byte >= lead.first && byte <= lead.last) {
      return &lead;
    }
  }
  return nullptr;
}

}  // namespace platform::terminal
