// Waiting for one key out of a list of allowed keys.
#include <algorithm>

#include "doslib/doslib.h"
#include "platform/dos_services.h"

namespace {

std::uint8_t upper_case(std::uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<std::uint8_t>(code - ('a' - 'A')) : code;
}

bool is_allowed(const CountedString& allowed, std::uint8_t code) {
  return allowed.length == 0 || std::find(allowed.bytes, allowed.bytes + allowed.length, code) !=
                                    allowed.bytes + allowed.length;
}

}  // namespace

void key_choice(const CountedString& allowed, const CountedString& answer) {
  platform::DosServices& dos = platform::services();
  for (;;) {
    const std::optional<platform::BiosKey> key = dos.read_key();
    if (!key) {
      return;  // no key can ever come
    }
    if (key->char_code == 0) {
      continue;  // an extended key
    }
    const std::uint8_t code = upper_case(key->char_code);
    if (is_allowed(allowed, code)) {
      if (answer.length > 0) {
        answer.bytes[0] = code;
      }
      return;
    }
  }
}
