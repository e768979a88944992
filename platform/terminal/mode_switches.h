// The sequences that switch a terminal's reporting modes on and off.
#pragma once

#include <cstring>
#include <string_view>

namespace platform::terminal {

// Bracketed paste: a paste comes between CSI 200 ~ and CSI 201 ~.
constexpr std::string_view paste_on = "\x1b[?2004h";
constexpr std::string_view paste_off = "\x1b[?2004l";
// Mouse reporting of button presses and releases, in the SGR encoding.
constexpr std::string_view mouse_on = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view mouse_off = "\x1b[?1006l\x1b[?1000l";

// Whether a terminal that declares the type `type` (TERM) takes such
// switches: any declared type but "dumb".
inline bool takes_mode_switches(const char* type) {
  return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

}  // namespace platform::terminal
