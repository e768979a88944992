// Console key records to BIOS keys.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/dos_services.h"

namespace platform::windows {

// The BIOS key that the key event `record` stands for, US layout: nothing for
// a key release, a modifier alone (Shift, Ctrl, Alt, the Windows keys, the
// lock keys) or a key the BIOS has no code for. Esc, Enter, Tab and Backspace
// are known by their virtual keys, since consoles differ in the character
// they give with them; cursor, editing and function keys are extended keys
// (character 0, the BIOS scan code), as is Alt with a character key. Other
// keys give their character, which must be ASCII, and the record's scan code.
std::optional<BiosKey> bios_key_for(const KEY_EVENT_RECORD& record);

}  // namespace platform::windows
