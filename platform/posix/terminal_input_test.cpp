// Terminal bytes to BIOS keys and mouse presses.
#include "platform/posix/terminal_input.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::posix {
namespace {

struct Decoded {
  std::size_t used;
  TerminalEvent event;
};

Decoded decode(const std::string& text, bool complete) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  TerminalEvent event;
  const std::size_t used = decode_terminal_input(bytes, complete, event);
  return {used, event};
}

TEST(TerminalInput, DecodesKeysIntoCharacterAndScanCodes) {
  struct Case {
    std::string bytes;
    std::size_t used;
    BiosKey key;
  };
  const Case cases[] = {
      {"y", 1, {'y', 0x15}},           {"Y", 1, {'Y', 0x15}},      {"n", 1, {'n', 0x31}},
      {"7", 1, {'7', 0x08}},           {" ", 1, {' ', 0x39}},      {"~", 1, {'~', 0x29}},
      {"\r", 1, {0x0D, 0x1C}},         {"\t", 1, {0x09, 0x0F}},    {"\x7f", 1, {0x08, 0x0E}},
      {"\x03", 1, {0x03, 0x2E}},  // Ctrl-C
      {"\x19", 1, {0x19, 0x15}},  // Ctrl-Y is no Y
      {"\x1b[A", 3, {0, 0x48}},        {"\x1b[D", 3, {0, 0x4B}},   {"\x1b[1;5C", 6, {0, 0x4D}},
      {"\x1b[H", 3, {0, 0x47}},        {"\x1b[2~", 4, {0, 0x52}},  {"\x1b[3~", 4, {0, 0x53}},
      {"\x1b[5~", 4, {0, 0x49}},       {"\x1b[6~", 4, {0, 0x51}},  {"\x1bOP", 3, {0, 0x3B}},
      {"\x1bOS", 3, {0, 0x3E}},        {"\x1b[11~", 5, {0, 0x3B}}, {"\x1b[15~", 5, {0, 0x3F}},
      {"\x1b[17~", 5, {0, 0x40}},      {"\x1b[21~", 5, {0, 0x44}}, {"\x1b[24~y", 5, {0, 0x86}},
      {"\x1b[[A", 4, {0, 0x3B}},       {"\x1by", 2, {0, 0x15}},  // Alt+Y is an extended key
      {"\x1b\x1b[A", 1, {0x1B, 0x01}}, {"\xc3\xa9", 1, {0xC3, 0}},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.bytes, false);
    EXPECT_EQ(d.used, c.used) << c.bytes;
    EXPECT_EQ(d.event.kind, TerminalEvent::Kind::key) << c.bytes;
    EXPECT_EQ(d.event.key, c.key) << c.bytes;
  }
}

TEST(TerminalInput, ALoneEscapeWaitsForMoreThenIsTheEscKey) {
  EXPECT_EQ(decode("\x1b", false).used, 0u);
  EXPECT_EQ(decode("\x1b[1", false).used, 0u);
  const Decoded lone = decode("\x1b", true);
  EXPECT_EQ(lone.used, 1u);
  EXPECT_EQ(lone.event.key, (BiosKey{0x1B, 0x01}));
  EXPECT_EQ(decode("\x1b[1", true).used, 3u) << "an unfinished sequence is dropped whole";
  EXPECT_EQ(decode("\x1b[1", true).event.kind, TerminalEvent::Kind::nothing);
}

TEST(TerminalInput, SequencesAreConsumedWholeSoNoLetterInsideAnswers) {
  for (const std::string& sequence :
       {std::string("\x1b[2;5Y"), std::string("\x1bOY"), std::string("\x1b[99~"),
        std::string("\x1b[<0;10;20m"), std::string("\x1b[<35;1;1M")}) {
    const Decoded d = decode(sequence, false);
    EXPECT_EQ(d.used, sequence.size()) << sequence;
    EXPECT_EQ(d.event.kind, TerminalEvent::Kind::nothing) << sequence;
  }
  const std::string noise = "\x1b[" + std::string(40, '1') + "Y";
  EXPECT_LT(decode(noise, false).used, noise.size()) << "an endless sequence is cut off";
}

TEST(TerminalInput, LegacyAndUrxvtMouseReportsAreConsumedWhole) {
  // A left press at column 57 (32 + 57 is "Y") and row 89 ("y"), then its release.
  struct Case {
    std::string bytes;
    std::size_t used;
    TerminalEvent::Kind kind;
    std::uint16_t button;
  };
  using Kind = TerminalEvent::Kind;
  const Case cases[] = {
      {"\x1b[M Yyn", 6, Kind::mouse_press, 0},
      {"\x1b[M\"Yyn", 6, Kind::mouse_press, 1},
      {"\x1b[M#Yyn", 6, Kind::nothing, 0},             // the release
      {"\x1b[M@Yyn", 6, Kind::nothing, 0},             // a movement
      {"\x1b[M \xc3\xbfyn", 7, Kind::mouse_press, 0},  // UTF-8 mode: column 223
      {"\x1b[M \xc3yn", 6, Kind::mouse_press, 0},      // a raw C3h, no pair
      {"\x1b[M\xff\xffYn", 6, Kind::nothing, 0},       // beyond the legacy range
      {"\x1b[32;57;89Mn", 11, Kind::mouse_press, 0},   // urxvt
      {"\x1b[34;57;89Mn", 11, Kind::mouse_press, 1},
      {"\x1b[35;57;89Mn", 11, Kind::nothing, 0},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.bytes, false);
    EXPECT_EQ(d.used, c.used) << c.bytes;
    EXPECT_EQ(d.event.kind, c.kind) << c.bytes;
    EXPECT_EQ(d.event.button, c.button) << c.bytes;
  }
  for (const std::string& unfinished : {std::string("\x1b[M"), std::string("\x1b[M Y")}) {
    EXPECT_EQ(decode(unfinished, false).used, 0u) << "more may follow: " << unfinished;
    const Decoded dropped = decode(unfinished, true);
    EXPECT_EQ(dropped.used, unfinished.size()) << unfinished;
    EXPECT_EQ(dropped.event.kind, Kind::nothing) << unfinished;
  }
  EXPECT_EQ(decode("\x1b[M Y\xc3", false).used, 0u) << "C3h may begin a pair";
  EXPECT_EQ(decode("\x1b[M Y\xc3", true).used, 6u) << "with nothing after it, C3h is one value";
}

TEST(TerminalInput, StringsPastesAndOverlongSequencesArePassedOverToTheirEnd) {
  struct Case {
    std::string opening;  // what the decoder takes
    std::string rest;     // what the skip takes, up to and with its end
    std::string after;    // input of its own
  };
  const Case cases[] = {
      {"\x1b]", "lyarn\x1b\\", "n"},                     // a title report, ended by ST
      {"\x1b]", "11;rgb:ffff/0000/yyyy\x07", "n"},       // a colour report, ended by BEL
      {"\x1bP", "1$r0;yq\x1b\\", "n"},                   // a DCS reply
      {"\x1b_", "Gy\x1bxy\x1b\\", "n"},                  // an ESC inside does not end it
      {"\x1b[200~", "hello you\x1b[20y\x1b[201~", "n"},  // a bracketed paste
      {"\x1b[" + std::string(30, '1'), std::string(10, '1') + "y", "n"},
      {"\x1b[" + std::string(30, '1'), "11", "\x1by"},  // a control byte breaks it off
  };
  for (const Case& c : cases) {
    const Decoded opening = decode(c.opening + c.rest, false);
    EXPECT_EQ(opening.used, c.opening.size()) << c.opening;
    ASSERT_EQ(opening.event.kind, TerminalEvent::Kind::opens_skip) << c.opening;
    SkippedInput skipped;
    skipped.start(opening.event.skip);
    for (const char byte : c.rest) {
      EXPECT_TRUE(skipped.active()) << c.opening << c.rest;
      EXPECT_TRUE(skipped.take(static_cast<std::uint8_t>(byte))) << c.opening << c.rest;
    }
    EXPECT_EQ(skipped.active(), c.after.front() == '\x1b') << c.opening << c.rest;
    if (skipped.active()) {
      EXPECT_FALSE(skipped.take(static_cast<std::uint8_t>(c.after.front())));
      EXPECT_FALSE(skipped.active()) << "ended by the byte it could not take";
    }
  }
}

TEST(TerminalInput, MousePressesOfTheLeftAndRightButtons) {
  const Decoded left = decode("\x1b[<0;12;3M", false);
  EXPECT_EQ(left.event.kind, TerminalEvent::Kind::mouse_press);
  EXPECT_EQ(left.event.button, 0);
  const Decoded right = decode("\x1b[<2;1;1M", false);
  EXPECT_EQ(right.event.kind, TerminalEvent::Kind::mouse_press);
  EXPECT_EQ(right.event.button, 1);
  EXPECT_EQ(decode("\x1b[<1;1;1M", false).event.kind, TerminalEvent::Kind::nothing)
      << "the middle button";
  EXPECT_EQ(decode("\x1b[<64;1;1M", false).event.kind, TerminalEvent::Kind::nothing) << "the wheel";
}

}  // namespace
}  // namespace platform::posix
