// Turns the bytes a terminal sends into BIOS keys and mouse presses.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/dos_services.h"

namespace platform::terminal {

struct Event {
  enum class Kind : std::uint8_t { key, mouse_press };
  Kind kind = Kind::key;
  BiosKey key;               // for Kind::key
  std::uint16_t button = 0;  // for Kind::mouse_press: 0 left, 1 right
};

// What one byte or one silence completes: at most a key that silence ended,
// a byte held back that turns out to be a key of its own, and the key of the
// byte itself.
class Events {
 public:
  void push(const Event& event) {
    if (count_ < events_.size()) {
      events_[count_++] = event;
    }
  }
  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] const Event& operator[](std::size_t i) const { return events_[i]; }
  [[nodiscard]] const Event* begin() const { return events_.data(); }
  [[nodiscard]] const Event* end() const { return events_.data() + count_; }

 private:
  std::array<Event, 3> events_{};
  std::size_t count_ = 0;
};

// The state machine of terminal input, fed one byte at a time and told of
// silences; it reads nothing and waits for nothing itself, so every rule of
// timing is a rule about the times it is given.
//
// Keys, US layout: printable characters and control codes (Enter 0Dh/1Ch,
// Backspace from DEL, Tab, Ctrl+letter), CSI and SS3 sequences (cursor and
// editing keys, F1-F12, with rxvt's "$" ending of the shifted ones) and Alt
// plus a key become BIOS keys; a byte from 80h
// up that is no control is a key of character code that byte, scan code 0.
// No letter inside a sequence ever becomes a key: mouse reports in the SGR,
// urxvt and legacy encodings (each left or right press counted), terminal
// strings (OSC, DCS, APC, PM, SOS), bracketed pastes and overlong sequences
// are taken whole. The 8-bit C1 controls (80h-9Fh that continue no UTF-8
// letter, and their UTF-8 forms C2 80 to C2 9F) act as their ESC forms: 8Fh
// is SS3, 9Bh CSI, 90h DCS, 9Dh OSC, 98h SOS, 9Eh PM, 9Fh APC, 9Ch ST; the
// others carry no key.
//
// A terminal string ends at BEL, at ST, at CAN or SUB, or at an ESC or C1
// introducer that starts another sequence, which is then taken as such. CAN
// and SUB cancel any unfinished sequence. A lone ESC is the Esc key once
// nothing has followed it for the escape delay; any other unfinished sequence
// is then dropped, a paste only after a second. What silence cut off may go
// on within one more such bound, counted from the cut however many of its
// bytes come, its rest taken as no key (after a lone ESC only the bytes that
// open a sequence go on); after that a byte starts anew.
class Decoder {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a paste may fall silent before it counts as ended, its end lost.
  static constexpr std::chrono::milliseconds paste_silence{1000};

  explicit Decoder(std::chrono::milliseconds escape_delay);

  // Takes one byte that came at `now`.
  Events feed(std::uint8_t byte, Clock::time_point now);
  // When silence from the last byte on would change what the bytes so far
  // mean: nothing while none are pending.
  [[nodiscard]] std::optional<Clock::time_point> silence_deadline() const;
  // Tells of silence up to `now`; it acts only once the deadline has come.
  Events silence(Clock::time_point now);

 private:
  enum class State : std::uint8_t {
    ground,
    escape,         // after ESC
    c2,             // after C2h: a C1 control in UTF-8, or a letter
    csi,            // after CSI: parameter and intermediate bytes up to a final byte
    csi_bracket,    // after CSI [: the Linux console's F1-F5
    ss3,            // after SS3: one final byte
    legacy_mouse,   // after CSI M: three values, each a byte or a UTF-8 pair
    string,         // a terminal string
    string_escape,  // an ESC inside a terminal string
    paste,          // a bracketed paste, up to CSI 201 ~
    overlong,       // a control sequence too long for a key, up to its final byte
  };
  // What a byte is as UTF-8 goes: part of a letter, a lead, a C1 control
  // (8-bit or in UTF-8), or none of these.
  enum class ByteClass : std::uint8_t { plain, lead, letter_part, c1 };

  ByteClass classify(std::uint8_t byte);
  void take(std::uint8_t byte, Events& events);
  void take_in_ground(std::uint8_t byte, ByteClass kind, Events& events);
  void take_c1(std::uint8_t byte);
  void take_after_escape(std::uint8_t byte, Events& events);
  void take_in_csi(std::uint8_t byte, ByteClass kind, Events& events);
  void take_in_legacy_mouse(std::uint8_t byte, Events& events);
  void take_mouse_value(unsigned value, Events& events);
  void take_in_string(std::uint8_t byte, ByteClass kind, Events& events);
  void take_in_paste(std::uint8_t byte, ByteClass kind);
  // Whether `byte` ends the control sequence under way as rxvt ends a
  // shifted key: "$" after one number that is a key's.
  [[nodiscard]] bool ends_rxvt_key(std::uint8_t byte) const;
  void finish_csi(std::uint8_t final_byte, Events& events);
  // Ends the sequence under way with `event`, unless it is the rest of one
  // that silence cut off.
  void complete(const Event* event, Events& events);
  // Ends the sequence under way without a key and takes `byte` afresh.
  void break_off(std::uint8_t byte, Events& events);
  void enter(State state);

  std::chrono::milliseconds escape_delay_;
  State state_ = State::ground;
  bool cut_off_ = false;      // the sequence under way is the rest of one silence cut off
  Clock::time_point last_{};  // when the last byte came, or silence cut (not moved by the rest)
  ByteClass last_class_ = ByteClass::plain;  // of the byte being taken
  // UTF-8: the bytes still due in the letter under way and the range of the next.
  std::uint8_t letter_bytes_due_ = 0;
  std::uint8_t next_low_ = 0x80;
  std::uint8_t next_high_ = 0xBF;
  bool c1_lead_ = false;  // the letter under way began with C2h: 80h-9Fh next is a control
  // The control sequence under way, from after its introducer.
  std::array<std::uint8_t, 32> sequence_{};
  std::size_t sequence_length_ = 0;
  // The legacy mouse report under way.
  std::uint8_t mouse_values_ = 0;
  unsigned mouse_code_ = 0;
  std::uint8_t mouse_lead_ = 0;  // the first byte of a value that may be a UTF-8 pair
  bool mouse_pair_open_ = false;
  // The end of the paste under way: how much of "201~" has followed a CSI, or -1.
  int paste_end_matched_ = -1;
  bool paste_escape_ = false;
};

}  // namespace platform::terminal
