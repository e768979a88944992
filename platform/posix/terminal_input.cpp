// Terminal bytes to BIOS keys, US layout: printable characters and control
// codes, CSI and SS3 escape sequences (cursor keys, editing keys, F1-F12),
// Alt plus a key, and mouse reports in the SGR, urxvt and legacy encodings.
#include "platform/posix/terminal_input.h"

#include <array>

namespace platform::posix {
namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t del = 0x7F;
// Longest escape sequence taken; a longer one is dropped as noise.
constexpr std::size_t longest_sequence = 32;

// Scan codes of the printable characters from blank (20h) to tilde (7Eh).
constexpr std::array<std::uint8_t, 95> printable_scan_codes = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};
static_assert(printable_scan_codes.size() == 0x7E - 0x20 + 1);

namespace scan {
constexpr std::uint8_t esc = 0x01;
constexpr std::uint8_t backspace = 0x0E;
constexpr std::uint8_t tab = 0x0F;
constexpr std::uint8_t enter = 0x1C;
constexpr std::uint8_t f1 = 0x3B;
constexpr std::uint8_t f6 = 0x40;
constexpr std::uint8_t f11 = 0x85;
constexpr std::uint8_t f12 = 0x86;
constexpr std::uint8_t home = 0x47;
constexpr std::uint8_t up = 0x48;
constexpr std::uint8_t page_up = 0x49;
constexpr std::uint8_t left = 0x4B;
constexpr std::uint8_t right = 0x4D;
constexpr std::uint8_t end = 0x4F;
constexpr std::uint8_t down = 0x50;
constexpr std::uint8_t page_down = 0x51;
constexpr std::uint8_t insert = 0x52;
constexpr std::uint8_t del = 0x53;
}  // namespace scan

std::uint8_t scan_code_of_printable(std::uint8_t c) {
  return printable_scan_codes[static_cast<std::size_t>(c - 0x20)];
}

bool is_printable(std::uint8_t c) { return c >= 0x20 && c <= 0x7E; }

TerminalEvent key(std::uint8_t char_code, std::uint8_t scan_code) {
  TerminalEvent event;
  event.kind = TerminalEvent::Kind::key;
  event.key = {char_code, scan_code};
  return event;
}

TerminalEvent extended(std::uint8_t scan_code) { return key(0, scan_code); }

TerminalEvent opens_skip(Skip until) {
  TerminalEvent event;
  event.kind = TerminalEvent::Kind::opens_skip;
  event.skip = until;
  return event;
}

constexpr std::uint8_t bell = 0x07;
constexpr unsigned paste_start = 200;

bool is_final_byte(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// A single byte that is not the start of an escape sequence.
TerminalEvent plain_byte(std::uint8_t c) {
  switch (c) {
    case 0x0D:
      return key(0x0D, scan::enter);
    case 0x09:
      return key(0x09, scan::tab);
    case 0x08:
    case del:
      return key(0x08, scan::backspace);
    case 0x00:
      return extended(0x03);  // Ctrl+2
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) {
    return key(c, scan_code_of_printable(static_cast<std::uint8_t>(c + 0x40)));  // Ctrl+letter
  }
  if (c >= 0x1C && c <= 0x1F) {
    return key(c, scan_code_of_printable(static_cast<std::uint8_t>(c + 0x40)));  // Ctrl+\ ] ^ _
  }
  if (is_printable(c)) {
    return key(c, scan_code_of_printable(c));
  }
  return key(c, 0);  // a byte from 80h up: no key of the US layout
}

// The key of a sequence's final letter (CSI A, SS3 P, ...), if any.
TerminalEvent letter_key(std::uint8_t final_byte, bool ss3) {
  switch (final_byte) {
    case 'A':
      return extended(scan::up);
    case 'B':
      return extended(scan::down);
    case 'C':
      return extended(scan::right);
    case 'D':
      return extended(scan::left);
    case 'H':
      return extended(scan::home);
    case 'F':
      return extended(scan::end);
    case 'Z':
      return extended(scan::tab);  // Shift+Tab
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      if (ss3) {
        return extended(static_cast<std::uint8_t>(scan::f1 + (final_byte - 'P')));
      }
      break;
    default:
      break;
  }
  return {};
}

// The key of "CSI number ~".
TerminalEvent tilde_key(unsigned number) {
  switch (number) {
    case 1:
    case 7:
      return extended(scan::home);
    case 2:
      return extended(scan::insert);
    case 3:
      return extended(scan::del);
    case 4:
    case 8:
      return extended(scan::end);
    case 5:
      return extended(scan::page_up);
    case 6:
      return extended(scan::page_down);
    case 23:
      return extended(scan::f11);
    case 24:
      return extended(scan::f12);
    default:
      break;
  }
  if (number >= 11 && number <= 15) {
    return extended(static_cast<std::uint8_t>(scan::f1 + (number - 11)));
  }
  if (number >= 17 && number <= 21) {
    return extended(static_cast<std::uint8_t>(scan::f6 + (number - 17)));
  }
  return {};
}

// Parameters of a CSI sequence, as numbers separated by ';'.
struct Parameters {
  std::array<unsigned, 3> values{};
  std::size_t count = 0;
  bool private_marker = false;  // '<' first: an SGR mouse report
};

Parameters parse_parameters(std::span<const std::uint8_t> body) {
  Parameters parameters;
  bool in_number = false;
  for (const std::uint8_t c : body) {
    if (c == '<') {
      parameters.private_marker = true;
    } else if (c >= '0' && c <= '9') {
      if (parameters.count < parameters.values.size()) {
        unsigned& value = parameters.values[parameters.count];
        value = value < 100000 ? value * 10 + static_cast<unsigned>(c - '0') : value;
      }
      in_number = true;
    } else if (c == ';') {
      ++parameters.count;
      in_number = false;
    }
  }
  if (in_number) {
    ++parameters.count;
  }
  return parameters;
}

// A mouse report's button code, as all three encodings give it once the
// legacy offset of 32 is taken off: the button in bits 0-1 (3 is a release in
// the legacy encodings), a movement in bit 5, the wheel in bit 6.
TerminalEvent mouse_report(unsigned code, bool press) {
  constexpr unsigned motion = 32;
  constexpr unsigned wheel = 64;
  if (!press || (code & (motion | wheel)) != 0) {
    return {};  // a release, a movement or the wheel
  }
  TerminalEvent event;
  switch (code & 3u) {
    case 0:
      event.button = 0;
      break;
    case 2:
      event.button = 1;
      break;
    default:
      return {};  // the middle button is never read, and 3 is a release
  }
  event.kind = TerminalEvent::Kind::mouse_press;
  return event;
}

// The offset the legacy and urxvt mouse encodings add to every value.
constexpr unsigned legacy_offset = 32;

// ESC [ M and three values, each a raw byte: the legacy mouse report. In the
// terminals' UTF-8 mouse mode a value from 128 up comes as two bytes; a byte
// is taken as the start of such a pair only when the next byte continues it,
// so that no byte of a report is ever left over to be read as a key.
std::size_t decode_legacy_mouse(std::span<const std::uint8_t> bytes, bool complete,
                                TerminalEvent& event) {
  std::size_t at = 3;
  unsigned code = 0;
  for (int value = 0; value < 3; ++value) {
    if (at >= bytes.size()) {
      return complete ? bytes.size() : 0;
    }
    const std::uint8_t lead = bytes[at];
    const bool may_lead_a_pair = lead >= 0xC2 && lead <= 0xDF;
    if (may_lead_a_pair && at + 1 >= bytes.size() && !complete) {
      return 0;  // the second byte of a pair may be on its way
    }
    const bool pair = may_lead_a_pair && at + 1 < bytes.size() && (bytes[at + 1] & 0xC0u) == 0x80u;
    if (value == 0) {
      code = pair ? ((lead & 0x1Fu) << 6u) | (bytes[at + 1] & 0x3Fu) : lead;
    }
    at += pair ? 2 : 1;
  }
  if (code >= legacy_offset) {
    event = mouse_report(code - legacy_offset, true);
  }
  return at;
}

// ESC [ parameters final. `bytes` begins with ESC [.
std::size_t decode_csi(std::span<const std::uint8_t> bytes, bool complete, TerminalEvent& event) {
  std::size_t i = 2;
  if (i < bytes.size() && bytes[i] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
    if (i + 1 >= bytes.size()) {
      return complete ? bytes.size() : 0;
    }
    const std::uint8_t letter = bytes[i + 1];
    if (letter >= 'A' && letter <= 'E') {
      event = extended(static_cast<std::uint8_t>(scan::f1 + (letter - 'A')));
    }
    return i + 2;
  }
  if (i < bytes.size() && bytes[i] == 'M') {
    return decode_legacy_mouse(bytes, complete, event);
  }
  for (; i < bytes.size() && i < longest_sequence; ++i) {
    const std::uint8_t c = bytes[i];
    if (is_final_byte(c)) {
      const Parameters parameters = parse_parameters(bytes.subspan(2, i - 2));
      if (parameters.private_marker) {  // SGR: ESC [ < code ; x ; y, M for a press, m for a release
        event = mouse_report(parameters.values[0], c == 'M');
      } else if (c == 'M' && parameters.count == 3) {  // urxvt: ESC [ code ; x ; y M
        if (parameters.values[0] >= legacy_offset) {
          event = mouse_report(parameters.values[0] - legacy_offset, true);
        }
      } else if (c == '~' && parameters.values[0] == paste_start) {
        event = opens_skip(Skip::to_paste_end);  // pasted text is no key press
      } else if (c == '~') {
        event = tilde_key(parameters.values[0]);
      } else {
        event = letter_key(c, false);
      }
      return i + 1;
    }
    if (c < 0x20 || c > 0x7E) {
      return i;  // no byte of a sequence: it was broken off, and is dropped
    }
  }
  if (i >= longest_sequence) {
    event = opens_skip(Skip::to_final_byte);  // no key has such a long sequence
    return i;
  }
  return complete ? bytes.size() : 0;
}

// The introducers of the terminal strings: OSC, DCS, APC, PM and SOS.
bool opens_string(std::uint8_t second) {
  return second == ']' || second == 'P' || second == '_' || second == '^' || second == 'X';
}

}  // namespace

bool SkippedInput::take(std::uint8_t byte) {
  switch (until_) {
    case Skip::none:
      return false;
    case Skip::to_string_end:
      if (byte == bell || (matched_ == 1 && byte == '\\')) {
        stop();
      } else {
        matched_ = byte == escape ? 1 : 0;
      }
      return true;
    case Skip::to_final_byte:
      if (byte < 0x20 || byte > 0x7E) {
        stop();
        return false;
      }
      if (is_final_byte(byte)) {
        stop();
      }
      return true;
    case Skip::to_paste_end: {
      constexpr std::uint8_t paste_end[] = {escape, '[', '2', '0', '1', '~'};
      if (byte == paste_end[matched_]) {
        if (++matched_ == std::size(paste_end)) {
          stop();
        }
      } else {
        matched_ = byte == escape ? 1 : 0;
      }
      return true;
    }
  }
  return false;
}

std::size_t decode_terminal_input(std::span<const std::uint8_t> bytes, bool complete,
                                  TerminalEvent& event) {
  event = {};
  const std::uint8_t first = bytes[0];
  if (first != escape) {
    event = plain_byte(first);
    return 1;
  }
  if (bytes.size() == 1) {
    if (!complete) {
      return 0;
    }
    event = key(escape, scan::esc);
    return 1;
  }
  const std::uint8_t second = bytes[1];
  if (second == '[') {
    return decode_csi(bytes, complete, event);
  }
  if (opens_string(second)) {
    event = opens_skip(Skip::to_string_end);
    return 2;
  }
  if (second == 'O') {  // SS3: one final byte
    if (bytes.size() == 2) {
      return complete ? 2 : 0;
    }
    event = letter_key(bytes[2], true);
    return 3;
  }
  if (is_printable(second)) {  // Alt plus a key
    event = extended(scan_code_of_printable(second));
    return 2;
  }
  event = key(escape, scan::esc);  // ESC, then a key of its own
  return 1;
}

}  // namespace platform::posix
