// Console text as it may reach a terminal.
#pragma once

#include <string>
#include <string_view>

namespace platform::terminal {

// The character set a terminal shows text in, as the locale gives it.
enum class CharacterSet : unsigned char {
  utf8,
  other,  // an 8-bit set (Latin-1, say), or ASCII: every byte 80h-9Fh is a C1 control
};

// `text` with each control byte written as "?", as ls shows a name: 00h-1Fh,
// 7Fh, and 80h-9Fh, in UTF-8 only where it is no part of a letter (in C2 80
// to C2 9F, the UTF-8 forms of the C1 controls, the second byte is a
// control). So no text can switch the terminal's character set or mode, set
// its title, or make it answer (ENQ). A CR LF that ends `text` is its line
// end and stays.
std::string shown_on_terminal(std::string_view text, CharacterSet set);

}  // namespace platform::terminal
