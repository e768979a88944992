// Terminal bytes to BIOS keys and mouse presses, fed with times of their own.
#include "platform/terminal/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/c1_controls.h"

namespace platform::terminal {
namespace {

using namespace c1;

using namespace std::chrono_literals;
using Clock = Decoder::Clock;
using Kind = Event::Kind;

constexpr std::chrono::milliseconds delay = 300ms;

const Clock::time_point t0 = Clock::time_point() + 1000h;

// A key as "CC/SS", its character and scan codes in hexadecimal.
std::string key_text(int char_code, int scan_code) {
  char text[8];
  static_cast<void>(std::snprintf(text, sizeof text, "%02x/%02x", char_code, scan_code));
  return text;
}

// What a decoder gave, one entry per event: a key as "CC/SS" (hexadecimal),
// a press as "left" or "right".
std::vector<std::string> describe(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& event : events) {
    if (event.kind == Kind::mouse_press) {
      out.emplace_back(event.button == 0 ? "left" : "right");
    } else {
      out.push_back(key_text(event.key.char_code, event.key.scan_code));
    }
  }
  return out;
}

class Feeder {
 public:
  explicit Feeder(std::chrono::milliseconds escape_delay = delay) : decoder_(escape_delay) {}
  // Feeds `bytes` at the time now, all at once.
  Feeder& bytes(const std::string& text) {
    for (const char c : text) {
      add(decoder_.feed(static_cast<std::uint8_t>(c), now_));
    }
    return *this;
  }
  // Lets `span` pass in silence, telling the decoder whenever its deadline comes.
  Feeder& pause(std::chrono::milliseconds span) {
    const Clock::time_point until = now_ + span;
    while (const std::optional<Clock::time_point> deadline = decoder_.silence_deadline()) {
      if (*deadline > until) {
        break;
      }
      now_ = *deadline;
      add(decoder_.silence(now_));
    }
    now_ = until;
    return *this;
  }
  // Everything it gave so far, then silence for long.
  std::vector<std::string> all() {
    pause(10s);
    return describe(events_);
  }
  [[nodiscard]] std::vector<std::string> so_far() const { return describe(events_); }
  Decoder& decoder() { return decoder_; }
  [[nodiscard]] Clock::time_point now() const { return now_; }

 private:
  void add(const Events& events) { events_.insert(events_.end(), events.begin(), events.end()); }
  Decoder decoder_;
  Clock::time_point now_ = t0;
  std::vector<Event> events_;
};

std::vector<std::string> decode(const std::string& text) { return Feeder().bytes(text).all(); }

// The US layout, row by row as the keys lie, each row's first scan code.
struct KeyRow {
  const char* plain;
  const char* shifted;
  int first_scan_code;
};
constexpr KeyRow us_layout[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
    {" ", " ", 0x39},
};

int us_scan_code(char c) {
  for (const KeyRow& row : us_layout) {
    for (const char* keys : {row.plain, row.shifted}) {
      for (int i = 0; keys[i] != '\0'; ++i) {
        if (keys[i] == c) {
          return row.first_scan_code + i;
        }
      }
    }
  }
  return -1;
}

TEST(Decoder, EveryPrintableCharacterIsItsKeyOfTheUsLayout) {
  for (int c = 0x20; c <= 0x7E; ++c) {
    SCOPED_TRACE(c);
    ASSERT_GT(us_scan_code(static_cast<char>(c)), 0);
    EXPECT_EQ(decode(std::string(1, static_cast<char>(c))),
              std::vector<std::string>{key_text(c, us_scan_code(static_cast<char>(c)))});
  }
}

TEST(Decoder, ControlCodesAreTheirControlKeys) {
  for (int c = 0x00; c <= 0x1F; ++c) {
    if (c == 0x1B) {
      continue;  // ESC
    }
    SCOPED_TRACE(c);
    std::string expected;
    switch (c) {
      case 0x00:
        expected = key_text(0, 0x03);  // Ctrl+2
        break;
      case 0x08:
        expected = key_text(0x08, 0x0E);
        break;
      case 0x09:
        expected = key_text(0x09, 0x0F);
        break;
      case 0x0D:
        expected = key_text(0x0D, 0x1C);
        break;
      default:  // Ctrl and the key of the character 40h above
        expected = key_text(c, us_scan_code(static_cast<char>(c + 0x40)));
        break;
    }
    EXPECT_EQ(decode(std::string(1, static_cast<char>(c))), std::vector<std::string>{expected});
  }
  EXPECT_EQ(decode("\x7f"), std::vector<std::string>{key_text(0x08, 0x0E)}) << "DEL is Backspace";
  EXPECT_EQ(decode("\x1b"), std::vector<std::string>{key_text(0x1B, 0x01)}) << "a lone ESC";
}

TEST(Decoder, AltPlusAPrintableCharacterIsAnExtendedKey) {
  for (int c = 0x20; c <= 0x7E; ++c) {
    if (c == '[' || c == 'O' || c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
      continue;  // they open sequences
    }
    SCOPED_TRACE(c);
    EXPECT_EQ(decode(std::string("\x1b") + static_cast<char>(c)),
              std::vector<std::string>{key_text(0, us_scan_code(static_cast<char>(c)))});
  }
}

TEST(Decoder, EditingAndFunctionKeysInEveryEncoding) {
  const std::string up = key_text(0, 0x48), down = key_text(0, 0x50), right = key_text(0, 0x4D),
                    left = key_text(0, 0x4B), home = key_text(0, 0x47), end = key_text(0, 0x4F);
  const struct {
    std::string bytes;
    std::string key;
  } cases[] = {
      {"\x1b[A", up},
      {"\x1b[B", down},
      {"\x1b[C", right},
      {"\x1b[D", left},
      {"\x1b[H", home},
      {"\x1b[F", end},
      {"\x1b[Z", key_text(0, 0x0F)},
      {"\x1bOA", up},
      {"\x1bOB", down},
      {"\x1bOC", right},
      {"\x1bOD", left},
      {"\x1bOH", home},
      {"\x1bOF", end},
      {"\x1b[1;5A", up},
      {"\x1b[1;2D", left},
      {"\x1bOP", key_text(0, 0x3B)},
      {"\x1bOQ", key_text(0, 0x3C)},
      {"\x1bOR", key_text(0, 0x3D)},
      {"\x1bOS", key_text(0, 0x3E)},
      {"\x1b[[A", key_text(0, 0x3B)},
      {"\x1b[[B", key_text(0, 0x3C)},
      {"\x1b[[C", key_text(0, 0x3D)},
      {"\x1b[[D", key_text(0, 0x3E)},
      {"\x1b[[E", key_text(0, 0x3F)},
      {csi8 + "A", up},
      {csi_utf8 + "A", up},
      {"\x8fP", key_text(0, 0x3B)},
      {"\xc2\x8fQ", key_text(0, 0x3C)},
      {"\x1b[3;5~", key_text(0, 0x53)},
      // rxvt's shifted keys, ended by "$"
      {"\x1b[23$", key_text(0, 0x85)},
      {csi8 + "24$", key_text(0, 0x86)},
      {"\x1b[2$", key_text(0, 0x52)},
      {"\x1b[3$", key_text(0, 0x53)},
      {"\x1b[5$", key_text(0, 0x49)},
      {"\x1b[6$", key_text(0, 0x51)},
      {"\x1b[7$", home},
      {"\x1b[8$", end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decode(c.bytes), std::vector<std::string>{c.key});
  }
  for (const std::string& nothing :
       std::vector<std::string>{"\x1b[P", "\x1b[Q", "\x1b[Y", "\x1b[[F", "\x1bOY", "\x1bOy"}) {
    EXPECT_EQ(decode(nothing), std::vector<std::string>{}) << nothing;
  }
}

TEST(Decoder, EveryNumberOfTheTildeSequences) {
  // The keys of CSI n ~ for every n that a terminal sends, and nothing for the others.
  std::vector<int> expected(41, -1);
  expected[1] = expected[7] = 0x47;  // Home
  expected[2] = 0x52;                // Insert
  expected[3] = 0x53;                // Delete
  expected[4] = expected[8] = 0x4F;  // End
  expected[5] = 0x49;                // Page Up
  expected[6] = 0x51;                // Page Down
  const int f1_to_f5[] = {11, 12, 13, 14, 15};
  for (int i = 0; i < 5; ++i) {
    expected[static_cast<std::size_t>(f1_to_f5[i])] = 0x3B + i;
  }
  const int f6_to_f10[] = {17, 18, 19, 20, 21};
  for (int i = 0; i < 5; ++i) {
    expected[static_cast<std::size_t>(f6_to_f10[i])] = 0x40 + i;
  }
  expected[23] = 0x85;  // F11
  expected[24] = 0x86;  // F12
  for (int n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const std::vector<std::string> keys = decode("\x1b[" + std::to_string(n) + "~");
    if (expected[static_cast<std::size_t>(n)] < 0) {
      EXPECT_EQ(keys, std::vector<std::string>{});
    } else {
      EXPECT_EQ(keys, std::vector<std::string>{key_text(0, expected[static_cast<std::size_t>(n)])});
      EXPECT_EQ(decode("\x1b[" + std::to_string(n) + ";5~"), keys) << "with Ctrl";
      EXPECT_EQ(decode("\x9b" + std::to_string(n) + "~"), keys) << "8-bit";
    }
  }
  EXPECT_EQ(decode("\x1b[1;2;3~"), std::vector<std::string>{}) << "three parameters: no key";
}

TEST(Decoder, NoLetterInsideASequenceIsAKey) {
  for (const std::string& sequence : std::vector<std::string>{
           "\x1b[2;5Y",     "\x1bOY",        "\x1b[99~",       "\x1b[?2004;2$y",
           "\x1b[2004;2$y", "\x1b[>0;95;0c", "\x1b[<0;10;20m", "\x1b[<35;1;1M",
           "\x1b[1;2;3y",   "\x1b[1;2;3A",   "\x1b[5 q",       "\x1b[" + std::string(40, '1') + "y",
           "\x1b[M#Yy",     "\x1b[2004$y",   "\x1b[99$y",      "\x1b[2;3$y",
           "\x1b[$y",       "\x1b[1 $y",     "\x1b[2 ~",       "\x1b[3:5~"}) {
    EXPECT_EQ(Feeder().bytes(sequence).bytes("n").all(),
              std::vector<std::string>{key_text('n', 0x31)})
        << sequence;
  }
}

// Each byte of a UTF-8 letter is a key of character code that byte; none of
// the letter's bytes from 80h to 9Fh is taken as a C1 control, and a byte
// that no letter holds is.
TEST(Decoder, TheBytesOfAUtf8LetterAreKeysNoneAControl) {
  const struct {
    std::string bytes;
    std::vector<std::string> events;
  } cases[] = {
      {"\xed\x9f\xbf", {key_text(0xED, 0), key_text(0x9F, 0), key_text(0xBF, 0)}},  // U+D7FF
      {"\xf4\x8f\xbf\xbf",
       {key_text(0xF4, 0), key_text(0x8F, 0), key_text(0xBF, 0), key_text(0xBF, 0)}},  // U+10FFFF
      {"\xe0\xa0\x80", {key_text(0xE0, 0), key_text(0xA0, 0), key_text(0x80, 0)}},     // U+0800
      {"\xf4\x80\x90\x80",
       {key_text(0xF4, 0), key_text(0x80, 0), key_text(0x90, 0), key_text(0x80, 0)}},  // U+100400
      {"\xc2\xa0", {key_text(0xC2, 0), key_text(0xA0, 0)}},  // U+00A0, no C1 control
      {"\xe2"
       "A"
       "\x9b"
       "A",
       {key_text(0xE2, 0), key_text('A', 0x1E), key_text(0, 0x48)}},
      {"\x80", {}},  // a C1 control of its own
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.events) << c.bytes;
  }
}

TEST(Decoder, MouseReportsInEachEncoding) {
  const struct {
    std::string bytes;
    std::vector<std::string> events;
  } cases[] = {
      {"\x1b[<0;12;3M", {"left"}},
      {"\x1b[<2;1;1M", {"right"}},
      {"\x1b[<0;12;3m", {}},    // a release
      {"\x1b[<1;1;1M", {}},     // the middle button
      {"\x1b[<64;1;1M", {}},    // the wheel
      {"\x1b[<32;1;1M", {}},    // a movement
      {"\x1b[<0;1;1A", {}},     // no report
      {"\x1b[<0;1M", {}},       // two values: no report
      {"\x1b[M Yy", {"left"}},  // legacy: column 57 ("Y"), row 89 ("y")
      {"\x1b[M\"Yy", {"right"}},
      {"\x1b[M#Yy", {}},               // the release
      {"\x1b[M@Yy", {}},               // a movement
      {"\x1b[M \xc3\xbfy", {"left"}},  // UTF-8 mode: column 223
      {"\x1b[M\xff\xffY", {}},         // beyond the legacy range
      {"\x9bM Yy", {"left"}},          // after an 8-bit CSI
      {"\x1b[32;57;89M", {"left"}},    // urxvt
      {"\x1b[34;57;89M", {"right"}},
      {"\x1b[35;57;89M", {}},
      {"\x1b[32;57;89A", {}},  // three parameters, no M: no report
      {"\x1b[32;57M", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Feeder().bytes(c.bytes).bytes("n").all(), [&] {
      std::vector<std::string> events = c.events;
      events.push_back(key_text('n', 0x31));
      return events;
    }()) << c.bytes;
  }
  // A raw C3h with no continuation is a value of its own, and the byte after
  // it is input again.
  EXPECT_EQ(decode("\x1b[M \xc3yn"), (std::vector<std::string>{"left", key_text('n', 0x31)}));
  EXPECT_EQ(decode("\x1b[M Y\xc3"), std::vector<std::string>{"left"})
      << "with nothing after it, C3h is the last value";
}

TEST(Decoder, EightBitControlsActAsTheirEscapeFormsUnlessTheyContinueALetter) {
  const std::vector<std::string> n{key_text('n', 0x31)};
  for (const std::string& sequence : std::vector<std::string>{
           "\x8fy", "\xc2\x8fy", "\x9b?2004;2$y", "\xc2\x9b?2004;2$y", dcs8 + "1$rYes\x9c",
           dcs_utf8 + "1$rYes\xc2\x9c", osc8 + "0;Yes\x07", osc_utf8 + "0;Yes\x07", "\x98Yes\x9c",
           "\x9eYes\x9c", "\x9fYes\x9c", "\xc2\x98Yes\xc2\x9c", "\xc2\x9eYes\x1b\\",
           "\xc2\x9fYes\x9c", "\x85", "\xc2\x85", "\x9c"}) {
    EXPECT_EQ(Feeder().bytes(sequence).bytes("n").all(), n) << sequence;
  }
  // In a letter, 80h-9Fh is part of it: U+00DB is C3 9B, U+0100 C4 80.
  EXPECT_EQ(decode("\xc3\x9by\xc4\x80"),
            (std::vector<std::string>{"c3/00", "9b/00", key_text('y', 0x15), "c4/00", "80/00"}));
  // A letter broken off gives its bytes as they came; the next byte stands alone.
  EXPECT_EQ(decode("\xe2\x80y"), (std::vector<std::string>{"e2/00", "80/00", key_text('y', 0x15)}));
  EXPECT_EQ(decode("\xe0\x9b"
                   "A"),
            (std::vector<std::string>{"e0/00", key_text(0, 0x48)}))
      << "E0 9B is no letter: 9Bh is a CSI";
  EXPECT_EQ(decode("\xc2\xa9"), (std::vector<std::string>{"c2/00", "a9/00"}));
  EXPECT_EQ(decode("\xc2y"), (std::vector<std::string>{"c2/00", key_text('y', 0x15)}));
  EXPECT_EQ(decode("\xc2"), std::vector<std::string>{"c2/00"});
  EXPECT_EQ(decode("\xd9\x85\xd9"), (std::vector<std::string>{"d9/00", "85/00", "d9/00"}));
}

TEST(Decoder, TerminalStringsEndAsTerminalsEndThem) {
  const std::string n = key_text('n', 0x31);
  const struct {
    std::string bytes;
    std::vector<std::string> events;
  } cases[] = {
      {"\x1b]0;yarn\x07n", {n}},                    // BEL
      {"\x1b]0;yarn\x1b\\n", {n}},                  // ST
      {"\x1bP1$r0;yq\x9cn", {n}},                   // 8-bit ST
      {"\x1b_Gy\xc2\x9cn", {n}},                    // ST in UTF-8
      {"\x1b]0;y\x18n", {n}},                       // CAN
      {"\x1b]0;y\x1an", {n}},                       // SUB
      {"\x1b]0;y\\yn\x07n", {n}},                   // a lone backslash ends nothing
      {"\x1b]0;\xc3\x9cy\x07n", {n}},               // U+00DC holds a 9Ch, and is no ST
      {"\x1b]0;y\x1b[An", {key_text(0, 0x48), n}},  // an ESC that begins a CSI
      {"\x1b]0;y\x1b\x1b[An", {key_text(0x1B, 0x01), key_text(0, 0x48), n}},
      {"\x1b]0;y" + csi8 + "An", {key_text(0, 0x48), n}},  // a C1 CSI
      {"\x1bXy\x07n", {n}},                                // SOS
      {"\x1b^y\x07n", {n}},                                // PM
      {"\x1b]0;y\rn\x07n", {n}},                           // other controls are part of it
      {"\x1b]0;\x85y\xc2\x80y\x07n", {n}},  // and so are the C1 controls that open nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.events) << c.bytes;
  }
}

TEST(Decoder, APasteIsPassedOverUpToItsEnd) {
  const std::vector<std::string> n{key_text('n', 0x31)};
  const std::vector<std::string> pastes = {
      "\x1b[200~history\ryes\r\x1b[201~n",
      "\x1b[200~y\x1b[20y\x1b[2011~\x1b[201~n",
      "\x1b[200~\x1b]y\x07\x1by\x1b[201~n",
      csi8 + "200~y" + csi8 + "201~n",
      "\x1b[200~y" + csi_utf8 + "201~n",
      "\x1b[200~\x1b\x1b[201~n",
      "\x1b[200~[201~y\x1b[201~n",                 // no CSI before the end's digits
      "\x1b[200~a\x1b[201~\x1b[200~y\x1b[201~n"};  // two pastes
  for (const std::string& paste : pastes) {
    EXPECT_EQ(decode(paste), n) << paste;
  }
  EXPECT_EQ(decode("\x1b[200~\xc3" + csi8 + "201~y"), std::vector<std::string>{})
      << "a letter holding 9Bh is no CSI: the paste goes on";
}

TEST(Decoder, ALoneEscIsTheEscKeyExactlyAtTheEscapeDelay) {
  Feeder feeder;
  feeder.bytes("\x1b");
  EXPECT_EQ(feeder.decoder().silence_deadline(), t0 + delay);
  feeder.pause(delay - 1ms);
  EXPECT_EQ(feeder.so_far(), std::vector<std::string>{}) << "more may follow";
  EXPECT_EQ(feeder.decoder().silence(t0 + delay - 1ms).size(), 0u)
      << "silence acts only at the deadline";
  feeder.pause(1ms);
  EXPECT_EQ(feeder.so_far(), std::vector<std::string>{key_text(0x1B, 0x01)});

  Feeder split;
  split.bytes("\x1b").pause(delay - 1ms).bytes("[").pause(delay - 1ms).bytes("A");
  EXPECT_EQ(split.all(), std::vector<std::string>{key_text(0, 0x48)})
      << "a sequence whose bytes come apart, each within the delay, is one key";
  EXPECT_EQ(decode("\x1b\x1b"),
            (std::vector<std::string>{key_text(0x1B, 0x01), key_text(0x1B, 0x01)}));
  EXPECT_EQ(decode("\x1b\r"),
            (std::vector<std::string>{key_text(0x1B, 0x01), key_text(0x0D, 0x1C)}));
  EXPECT_EQ(decode("\x1b\x18y"), std::vector<std::string>{key_text('y', 0x15)}) << "CAN cancels";
}

TEST(Decoder, WhatSilenceCutOffGoesOnOnlyWithinTheBound) {
  const std::string y = key_text('y', 0x15);
  const std::string esc = key_text(0x1B, 0x01);
  struct Case {
    std::string begun;
    std::string rest;
    std::vector<std::string> cut;  // what the cut itself gives
  };
  const Case cases[] = {
      {"\x1b[1", "5~", {}},           // a CSI cut off in its parameters
      {"\x1b[2;3$", "y", {}},         // a "$" that is an intermediate byte
      {"\x1bO", "y", {}},             // an SS3
      {"\x1b[M", " YY", {}},          // a legacy mouse report
      {"\x1b]0;ti", "tley\x07", {}},  // a string
      {"\x1b", "[2;5y", {esc}},       // a lone ESC, and a sequence after it
      {csi8 + "1", "y", {}},          // an 8-bit CSI
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begun);
    // The rest just within the bound after the cut: no key from it.
    Feeder within;
    within.bytes(c.begun).pause(delay).pause(delay - 1ms).bytes(c.rest);
    EXPECT_EQ(within.all(), c.cut);
    // Just past it: the bytes are keys of their own.
    Feeder past;
    past.bytes(c.begun).pause(delay).pause(delay).bytes("y");
    std::vector<std::string> expected = c.cut;
    expected.push_back(y);
    EXPECT_EQ(past.all(), expected);
  }
  // The bound counts from the cut, however many bytes of the rest come.
  Feeder streaming;
  streaming.bytes("\x1b]0;");
  streaming.pause(delay);
  for (int i = 0; i < 5; ++i) {
    streaming.pause(delay / 5 - 1ms).bytes("x");
  }
  streaming.pause(6ms).bytes("y");
  EXPECT_EQ(streaming.all(), std::vector<std::string>{y});
  // After a lone ESC that was the Esc key, a byte that opens nothing is a key.
  Feeder after_esc;
  after_esc.bytes("\x1b").pause(delay).bytes("y");
  EXPECT_EQ(after_esc.all(), (std::vector<std::string>{esc, y}));
}

TEST(Decoder, APasteMayFallSilentForASecond) {
  Feeder within;
  within.bytes("\x1b[200~his").pause(999ms).bytes("tory y").pause(999ms).bytes("\x1b[201~n");
  EXPECT_EQ(within.all(), std::vector<std::string>{key_text('n', 0x31)});
  Feeder past;  // cut off at a second; its rest within another second is still passed over
  past.bytes("\x1b[200~his").pause(1000ms).pause(999ms).bytes("tory y\x1b[201~n");
  EXPECT_EQ(past.all(), std::vector<std::string>{key_text('n', 0x31)});
  Feeder gone;
  gone.bytes("\x1b[200~his").pause(1000ms).pause(1000ms).bytes("y");
  EXPECT_EQ(gone.all(), std::vector<std::string>{key_text('y', 0x15)});
  Feeder string;  // a string is bound by the escape delay, not by the paste's second
  string.bytes("\x1b]").pause(delay).pause(delay).bytes("y");
  EXPECT_EQ(string.all(), std::vector<std::string>{key_text('y', 0x15)});
}

TEST(Decoder, NothingIsPendingBetweenKeys) {
  Decoder decoder(delay);
  EXPECT_EQ(decoder.silence_deadline(), std::nullopt);
  decoder.feed('y', t0);
  EXPECT_EQ(decoder.silence_deadline(), std::nullopt);
  decoder.feed(0xC3, t0);  // a letter under way: its end may still come
  EXPECT_EQ(decoder.silence_deadline(), t0 + delay);
  decoder.feed(0xA9, t0);
  EXPECT_EQ(decoder.silence_deadline(), std::nullopt);
}

}  // namespace
}  // namespace platform::terminal
