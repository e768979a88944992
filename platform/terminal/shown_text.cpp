// Control bytes made visible for a terminal.
#include "platform/terminal/shown_text.h"

#include <cstdint>

#include "platform/terminal/utf8_lead.h"

namespace platform::terminal {
namespace {

bool is_control(std::uint8_t byte) {
  return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
}

// The length of the well-formed UTF-8 letter at the start of `text`, or 0.
std::size_t letter_length(std::string_view text) {
  const Utf8Lead* lead = utf8_lead(static_cast<std::uint8_t>(text[0]));
  if (lead == nullptr || text.size() < lead->length) {
    return 0;
  }
  for (std::size_t i = 1; i < lead->length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < (i == 1 ? lead->low : 0x80) || byte > (i == 1 ? lead->high : 0xBF)) {
      return 0;
    }
  }
  return lead->length;
}

}  // namespace

std::string shown_on_terminal(std::string_view text, CharacterSet set) {
  std::string_view line_end;
  if (text.ends_with("\r\n")) {
    line_end = text.substr(text.size() - 2);
    text.remove_suffix(2);
  }
  std::string shown;
  shown.reserve(text.size() + line_end.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t letter = set == CharacterSet::utf8 ? letter_length(text.substr(i)) : 0;
    // C2 80 to C2 9F are letters in form only: U+0080 to U+009F are the C1 controls.
    const bool c1_control = letter == 2 && static_cast<std::uint8_t>(text[i]) == 0xC2 &&
                            is_control(static_cast<std::uint8_t>(text[i + 1]));
    if (letter > 0 && !c1_control) {
      shown.append(text.substr(i, letter));
      i += letter;
      continue;
    }
    shown.push_back(is_control(static_cast<std::uint8_t>(text[i])) ? '?' : text[i]);
    ++i;
  }
  shown.append(line_end);
  return shown;
}

}  // namespace platform::terminal
