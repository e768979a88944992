// Terminal bytes to BIOS keys and mouse presses, one byte at a time.
#include "platform/terminal/decoder.h"

#include <algorithm>

#include "platform/terminal/key_sequences.h"
#include "platform/terminal/utf8_lead.h"

namespace platform::terminal {
namespace {

constexpr std::uint8_t bell = 0x07;
constexpr std::uint8_t cancel = 0x18;      // CAN
constexpr std::uint8_t substitute = 0x1A;  // SUB
constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t del = 0x7F;
constexpr std::uint8_t c2 = 0xC2;

// The 8-bit C1 controls that open something.
constexpr std::uint8_t dcs = 0x90;
constexpr std::uint8_t sos = 0x98;
constexpr std::uint8_t csi = 0x9B;
constexpr std::uint8_t string_terminator = 0x9C;
constexpr std::uint8_t osc = 0x9D;
constexpr std::uint8_t pm = 0x9E;
constexpr std::uint8_t apc = 0x9F;
constexpr std::uint8_t ss3 = 0x8F;

// rxvt ends the shifted editing and function keys with "$" in place of "~"
// (ESC [ 23 $ is Shift-F11), though ECMA-48 makes "$" an intermediate byte.
constexpr std::uint8_t rxvt_shifted_end = '$';

constexpr unsigned paste_start = 200;
constexpr std::uint8_t paste_end[] = {'2', '0', '1', '~'};  // after a CSI
// The offset the legacy and urxvt mouse encodings add to every value.
constexpr unsigned legacy_offset = 32;

bool is_printable(std::uint8_t c) { return c >= 0x20 && c <= 0x7E; }
bool is_final_byte(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }
// Parameter (30h-3Fh) and intermediate (20h-2Fh) bytes of a control sequence.
bool continues_sequence(std::uint8_t c) { return c >= 0x20 && c <= 0x3F; }
bool cancels(std::uint8_t c) { return c == cancel || c == substitute; }
// The second byte of ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS).
bool opens_string(std::uint8_t second) {
  return second == ']' || second == 'P' || second == '_' || second == '^' || second == 'X';
}
bool is_c1_introducer(std::uint8_t c) {
  return c == ss3 || c == csi || c == dcs || c == osc || c == sos || c == pm || c == apc;
}

std::uint8_t scan_code_of_printable(std::uint8_t c) {
  return printable_scan_codes[static_cast<std::size_t>(c - 0x20)];
}

Event key(std::uint8_t char_code, std::uint8_t scan_code) {
  Event event;
  event.key = {char_code, scan_code};
  return event;
}

Event extended(std::uint8_t scan_code) { return key(0, scan_code); }

const Event esc_key = key(escape, scan::esc);

// A byte below 80h that opens no sequence.
Event plain_key(std::uint8_t c) {
  switch (c) {
    case 0x0D:
      return key(0x0D, scan::enter);
    case 0x09:
      return key(0x09, scan::tab);
    case 0x08:
    case del:
      return key(0x08, scan::backspace);
    case 0x00:
      return extended(scan::ctrl_2);
    default:
      break;
  }
  if (c < 0x20) {  // Ctrl+letter, Ctrl+\ ] ^ _
    return key(c, scan_code_of_printable(static_cast<std::uint8_t>(c + 0x40)));
  }
  return key(c, scan_code_of_printable(c));
}

// The key of a sequence's final letter, as `keys` gives it (after SS3: `after_ss3`).
template <std::size_t n>
std::optional<Event> letter_key(const LetterKey (&keys)[n], std::uint8_t letter, bool after_ss3) {
  for (const LetterKey& entry : keys) {
    if (entry.letter == letter && (after_ss3 || !entry.ss3_only)) {
      return extended(entry.scan_code);
    }
  }
  return std::nullopt;
}

// The key of "CSI number ~", or of "CSI number $" as rxvt sends it shifted.
std::optional<Event> numbered_key(unsigned number) {
  for (const NumberKey& entry : numbered_keys) {
    if (entry.number == number) {
      return extended(entry.scan_code);
    }
  }
  return std::nullopt;
}

// A mouse report's button code, as all three encodings give it once the
// legacy offset is taken off: the button in bits 0-1 (3 is a release in the
// legacy encodings), a movement in bit 5, the wheel in bit 6.
std::optional<Event> mouse_report(unsigned code, bool press) {
  constexpr unsigned motion = 32;
  constexpr unsigned wheel = 64;
  if (!press || (code & (motion | wheel)) != 0) {
    return std::nullopt;  // a release, a movement or the wheel
  }
  Event event;
  event.kind = Event::Kind::mouse_press;
  switch (code & 3u) {
    case 0:
      event.button = 0;
      return event;
    case 2:
      event.button = 1;
      return event;
    default:
      return std::nullopt;  // the middle button is never read, and 3 is a release
  }
}

// The parameters of a control sequence: up to three numbers separated by ';'.
struct Parameters {
  std::array<unsigned, 3> values{};
  std::size_t count = 0;    // fields, empty ones included
  std::uint8_t marker = 0;  // a private marker ('<', '=', '>' or '?') first, or 0
  bool other = false;       // intermediate bytes, or bytes out of place
};

Parameters parse_parameters(const std::uint8_t* bytes, std::size_t length) {
  Parameters parameters;
  std::size_t i = 0;
  if (length > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) {
    parameters.marker = bytes[0];
    i = 1;
  }
  if (i < length) {
    parameters.count = 1;
  }
  for (; i < length; ++i) {
    const std::uint8_t c = bytes[i];
    if (c >= '0' && c <= '9') {
      if (parameters.count <= parameters.values.size()) {
        unsigned& value = parameters.values[parameters.count - 1];
        value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 100000u);
      }
    } else if (c == ';') {
      ++parameters.count;
    } else {
      parameters.other = true;  // an intermediate byte, ':' or a marker out of place
    }
  }
  return parameters;
}

}  // namespace

Decoder::Decoder(std::chrono::milliseconds escape_delay) : escape_delay_(escape_delay) {}

Decoder::ByteClass Decoder::classify(std::uint8_t byte) {
  if (letter_bytes_due_ > 0) {
    if (byte >= next_low_ && byte <= next_high_) {
      --letter_bytes_due_;
      next_low_ = 0x80;
      next_high_ = 0xBF;
      const bool control = c1_lead_ && byte <= 0x9F;  // C2 80 to C2 9F: U+0080 to U+009F
      c1_lead_ = false;
      return control ? ByteClass::c1 : ByteClass::letter_part;
    }
    letter_bytes_due_ = 0;  // a broken letter: the byte stands on its own
    c1_lead_ = false;
  }
  if (const Utf8Lead* lead = utf8_lead(byte)) {
    letter_bytes_due_ = static_cast<std::uint8_t>(lead->length - 1);
    next_low_ = lead->low;
    next_high_ = lead->high;
    c1_lead_ = byte == c2;
    return ByteClass::lead;
  }
  return byte >= 0x80 && byte <= 0x9F ? ByteClass::c1 : ByteClass::plain;
}

void Decoder::enter(State state) {
  state_ = state;
  if (state == State::ground) {
    cut_off_ = false;
  } else if (state == State::csi) {
    sequence_length_ = 0;
  } else if (state == State::legacy_mouse) {
    mouse_values_ = 0;
    mouse_code_ = 0;
    mouse_pair_open_ = false;
  } else if (state == State::paste) {
    paste_end_matched_ = -1;
    paste_escape_ = false;
  }
}

void Decoder::complete(const Event* event, Events& events) {
  if (event != nullptr && !cut_off_) {
    events.push(*event);
  }
  enter(State::ground);
}

void Decoder::break_off(std::uint8_t byte, Events& events) {
  enter(State::ground);
  // Classified already: the byte keeps the class it was given.
  take_in_ground(byte, last_class_, events);
}

Events Decoder::feed(std::uint8_t byte, Clock::time_point now) {
  Events events = silence(now);
  // The values of a legacy mouse report are raw bytes, no UTF-8.
  last_class_ = state_ == State::legacy_mouse ? ByteClass::plain : classify(byte);
  const bool in_rest = cut_off_;
  take(byte, events);
  // The rest of a sequence that silence cut off is bound from the cut, however
  // its bytes keep coming: a key typed after the bound is a key again.
  if (!in_rest || !cut_off_) {
    last_ = now;
  }
  return events;
}

void Decoder::take(std::uint8_t byte, Events& events) {
  const ByteClass kind = last_class_;
  switch (state_) {
    case State::ground:
      take_in_ground(byte, kind, events);
      return;
    case State::escape:
      take_after_escape(byte, events);
      return;
    case State::c2:
      if (kind == ByteClass::c1) {
        enter(State::ground);
        take_c1(byte);
        return;
      }
      events.push(key(c2, 0));
      enter(State::ground);
      take_in_ground(byte, kind, events);
      return;
    case State::csi:
      take_in_csi(byte, kind, events);
      return;
    case State::csi_bracket:
    case State::ss3:
      if (is_final_byte(byte)) {
        const std::optional<Event> event = state_ == State::ss3
                                               ? letter_key(letter_keys, byte, true)
                                               : letter_key(linux_console_keys, byte, false);
        complete(event ? &*event : nullptr, events);
      } else if (cancels(byte)) {
        complete(nullptr, events);
      } else {
        break_off(byte, events);
      }
      return;
    case State::legacy_mouse:
      take_in_legacy_mouse(byte, events);
      return;
    case State::string:
    case State::string_escape:
      take_in_string(byte, kind, events);
      return;
    case State::paste:
      take_in_paste(byte, kind);
      return;
    case State::overlong:
      if (kind == ByteClass::plain && continues_sequence(byte)) {
        return;
      }
      if ((kind == ByteClass::plain && is_final_byte(byte)) || cancels(byte)) {
        complete(nullptr, events);
      } else {
        break_off(byte, events);
      }
      return;
  }
}

void Decoder::take_in_ground(std::uint8_t byte, ByteClass kind, Events& events) {
  switch (kind) {
    case ByteClass::c1:
      take_c1(byte);
      return;
    case ByteClass::lead:
      if (byte == c2) {
        enter(State::c2);  // a C1 control may follow
        return;
      }
      events.push(key(byte, 0));
      return;
    case ByteClass::letter_part:
      events.push(key(byte, 0));
      return;
    case ByteClass::plain:
      break;
  }
  if (byte == escape) {
    enter(State::escape);
  } else if (byte >= 0x80) {
    events.push(key(byte, 0));  // no key of the US layout
  } else {
    events.push(plain_key(byte));
  }
}

void Decoder::take_c1(std::uint8_t byte) {
  switch (byte) {
    case ss3:
      enter(State::ss3);
      return;
    case csi:
      enter(State::csi);
      return;
    case dcs:
    case sos:
    case osc:
    case pm:
    case apc:
      enter(State::string);
      return;
    default:
      enter(State::ground);  // a control that carries no key
      return;
  }
}

void Decoder::take_after_escape(std::uint8_t byte, Events& events) {
  if (byte == '[') {
    enter(State::csi);
  } else if (byte == 'O') {
    enter(State::ss3);
  } else if (opens_string(byte)) {
    enter(State::string);
  } else if (cut_off_) {
    break_off(byte, events);  // after a lone ESC that was the Esc key: a key of its own
  } else if (cancels(byte)) {
    complete(nullptr, events);
  } else if (byte == escape) {
    events.push(esc_key);  // ESC, then another that may begin a sequence
  } else if (is_printable(byte)) {
    const Event alt = extended(scan_code_of_printable(byte));  // Alt plus a key
    complete(&alt, events);
  } else {
    events.push(esc_key);  // ESC, then a key of its own
    break_off(byte, events);
  }
}

void Decoder::take_in_csi(std::uint8_t byte, ByteClass kind, Events& events) {
  const bool plain = kind == ByteClass::plain;
  if (plain && sequence_length_ == 0 && byte == '[') {
    enter(State::csi_bracket);
  } else if (plain && sequence_length_ == 0 && byte == 'M') {
    enter(State::legacy_mouse);
  } else if (plain && (is_final_byte(byte) || ends_rxvt_key(byte))) {
    finish_csi(byte, events);
  } else if (plain && continues_sequence(byte)) {
    sequence_[sequence_length_++] = byte;
    if (sequence_length_ == sequence_.size()) {
      state_ = State::overlong;  // no key has so long a sequence
    }
  } else if (cancels(byte)) {
    complete(nullptr, events);
  } else {
    // A control byte, ESC, DEL, a letter or a C1 control: the sequence was broken off.
    break_off(byte, events);
  }
}

bool Decoder::ends_rxvt_key(std::uint8_t byte) const {
  if (byte != rxvt_shifted_end || sequence_length_ == 0) {
    return false;
  }
  unsigned number = 0;
  for (std::size_t i = 0; i < sequence_length_; ++i) {
    if (sequence_[i] < '0' || sequence_[i] > '9') {
      return false;  // "$" after more than one number is an intermediate byte (a mode report's)
    }
    number = std::min(number * 10 + static_cast<unsigned>(sequence_[i] - '0'), 100000u);
  }
  return numbered_key(number).has_value();
}

void Decoder::finish_csi(std::uint8_t final_byte, Events& events) {
  const Parameters p = parse_parameters(sequence_.data(), sequence_length_);
  if (p.other || (p.marker != 0 && p.marker != '<')) {
    // No key has intermediate bytes or a private marker but SGR's: a reply
    // to a query, or noise.
    complete(nullptr, events);
    return;
  }
  std::optional<Event> event;
  if (p.marker == '<') {  // SGR: CSI < code ; x ; y, M for a press, m for a release
    if ((final_byte == 'M' || final_byte == 'm') && p.count == 3) {
      event = mouse_report(p.values[0], final_byte == 'M');
    }
  } else if (final_byte == 'M' && p.count == 3) {  // urxvt: CSI code ; x ; y M
    if (p.values[0] >= legacy_offset) {
      event = mouse_report(p.values[0] - legacy_offset, true);
    }
  } else if (final_byte == '~' && p.count == 1 && p.values[0] == paste_start) {
    enter(State::paste);  // pasted text is no key press
    return;
  } else if ((final_byte == '~' && p.count <= 2) || final_byte == rxvt_shifted_end) {
    // A key, perhaps with a modifier; after "$" one number, a key's (ends_rxvt_key).
    event = numbered_key(p.values[0]);
  } else if (p.count <= 2) {
    event = letter_key(letter_keys, final_byte, false);
  }
  complete(event ? &*event : nullptr, events);
}

void Decoder::take_in_legacy_mouse(std::uint8_t byte, Events& events) {
  // Each value is a raw byte; in the terminals' UTF-8 mouse mode a value from
  // 128 up comes as two bytes. A byte is taken as the start of such a pair
  // only when the next continues it, so no byte of a report is left over.
  if (mouse_pair_open_) {
    mouse_pair_open_ = false;
    if ((byte & 0xC0u) == 0x80u) {
      take_mouse_value(((mouse_lead_ & 0x1Fu) << 6u) | (byte & 0x3Fu), events);
      return;
    }
    take_mouse_value(mouse_lead_, events);  // the lead was a value of its own
    if (state_ != State::legacy_mouse) {
      last_class_ = classify(byte);  // the report is whole: the byte is input of its own
      break_off(byte, events);
      return;
    }
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    mouse_pair_open_ = true;
    mouse_lead_ = byte;
    return;
  }
  take_mouse_value(byte, events);
}

void Decoder::take_mouse_value(unsigned value, Events& events) {
  if (mouse_values_ == 0) {
    mouse_code_ = value;
  }
  if (++mouse_values_ == 3) {
    const std::optional<Event> event = mouse_code_ >= legacy_offset
                                           ? mouse_report(mouse_code_ - legacy_offset, true)
                                           : std::nullopt;
    complete(event ? &*event : nullptr, events);
  }
}

void Decoder::take_in_string(std::uint8_t byte, ByteClass kind, Events& events) {
  if (state_ == State::string_escape) {
    if (byte == '\\') {
      complete(nullptr, events);  // ST
      return;
    }
    // The ESC ended the string and begins a sequence of its own.
    enter(State::ground);
    enter(State::escape);
    take_after_escape(byte, events);
    return;
  }
  if ((kind == ByteClass::c1 && byte == string_terminator) || byte == bell || cancels(byte)) {
    complete(nullptr, events);
  } else if (kind == ByteClass::c1 && is_c1_introducer(byte)) {
    break_off(byte, events);  // the string ends; another sequence begins
  } else if (byte == escape) {
    state_ = State::string_escape;
  }
}

void Decoder::take_in_paste(std::uint8_t byte, ByteClass kind) {
  if (paste_end_matched_ >= 0 && byte == paste_end[paste_end_matched_]) {
    if (++paste_end_matched_ == static_cast<int>(std::size(paste_end))) {
      enter(State::ground);
    }
    return;
  }
  paste_end_matched_ = -1;
  if ((paste_escape_ && byte == '[') || (kind == ByteClass::c1 && byte == csi)) {
    paste_end_matched_ = 0;  // a CSI, in either form
  }
  paste_escape_ = byte == escape;
}

std::optional<Decoder::Clock::time_point> Decoder::silence_deadline() const {
  if (state_ == State::ground && letter_bytes_due_ == 0) {
    return std::nullopt;
  }
  return last_ + (state_ == State::paste ? std::max(paste_silence, escape_delay_) : escape_delay_);
}

Events Decoder::silence(Clock::time_point now) {
  Events events;
  const std::optional<Clock::time_point> deadline = silence_deadline();
  if (!deadline || now < *deadline) {
    return events;
  }
  letter_bytes_due_ = 0;  // a letter left unfinished
  c1_lead_ = false;
  if (cut_off_) {
    enter(State::ground);  // what silence cut off did not go on in time
    return events;
  }
  switch (state_) {
    case State::ground:
      return events;
    case State::c2:
      events.push(key(c2, 0));
      enter(State::ground);
      return events;
    case State::escape:
      events.push(esc_key);  // a lone ESC is the Esc key
      break;
    case State::legacy_mouse:
      if (mouse_pair_open_ && mouse_values_ == 2) {
        mouse_pair_open_ = false;
        take_mouse_value(mouse_lead_, events);  // with nothing after it, the lead is the value
        return events;
      }
      break;
    default:
      break;
  }
  // Dropped, unless its rest comes within the bound.
  cut_off_ = true;
  last_ = now;
  return events;
}

}  // namespace platform::terminal
