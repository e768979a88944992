// The keyboard routines against scripted keys and mouse presses.
#include <gtest/gtest.h>

#include <string>

#include "doslib/doslib.h"
#include "platform/fake/fake_dos.h"

namespace {

using platform::BiosKey;

// Feeds scripted keys and mouse presses to a fake DOS host, then checks what key_choice,
// key_or_mouse_poll and key_or_mouse_wait store and how many keys they use up. The helper choose
// installs the host for itself, while poll and wait need the test to have installed one first.
// Both start from a Polled whose preset values show whether an output was written. A key is a
// character code and a scan code; the character is 0 for key_f1 and key_up.
constexpr BiosKey key_y{'y', 0x15};
constexpr BiosKey key_upper_n{'N', 0x31};
constexpr BiosKey key_q{'q', 0x10};
constexpr BiosKey key_f1{0, 0x3B};
constexpr BiosKey key_up{0, 0x48};
constexpr BiosKey key_enter{0x0D, 0x1C};
constexpr BiosKey key_esc{0x1B, 0x01};
constexpr BiosKey key_ctrl_c{0x03, 0x2E};
constexpr BiosKey key_space{' ', 0x39};
constexpr BiosKey key_digit{'7', 0x08};
constexpr BiosKey key_e_acute{0xE9, 0};

// Runs key_choice with `allowed` on a one-character answer preset to a blank.
std::string choose(fake::FakeDos& dos, const std::string& allowed_keys) {
  const platform::ScopedServices installed(dos);
  std::string answer = " ";
  std::vector<std::uint8_t> allowed_bytes(allowed_keys.begin(), allowed_keys.end());
  const CountedString allowed{static_cast<std::uint16_t>(allowed_bytes.size()),
                              allowed_bytes.data()};
  const CountedString out{1, reinterpret_cast<std::uint8_t*>(answer.data())};
  key_choice(allowed, out);
  return answer;
}

TEST(KeyChoice, TakesTheFirstAllowedKeyUpperCased) {
  struct Case {
    const char* what;
    std::vector<BiosKey> keys;
    std::string allowed;
    std::string answer;
    // Tells a key that was read and rejected from one never read: with N then y against "YN", N is
    // taken and y stays, so 1 is left.
    std::size_t keys_left;
  };
  // In the third case nine keys are rejected before y is taken. With "yN" the typed y has become Y
  // before the comparison, so it is used up without a match. With an empty list F1 is still passed
  // over, having no character code.
  const Case cases[] = {
      {"y is Y", {key_y}, "YN", "Y", 0},
      {"N as it is", {key_upper_n, key_y}, "YN", "N", 1},
      {"others passed over",
       {key_q, key_f1, key_up, key_enter, key_esc, key_ctrl_c, key_space, key_digit, key_e_acute,
        key_y},
       "YN",
       "Y",
       0},
      {"a lower-case letter in the list never matches", {key_y}, "yN", " ", 0},
      {"an empty list takes any key, upper-cased", {key_f1, key_q}, "", "Q", 0},
      {"an empty list takes codes from 128 up as they are", {key_e_acute}, "", "\xE9", 0},
      {"no key can come: the answer keeps its blank", {key_q}, "YN", " ", 0},
  };
  for (const Case& c : cases) {
    fake::FakeDos dos;
    dos.add_keys(c.keys);
    EXPECT_EQ(choose(dos, c.allowed), c.answer) << c.what;
    EXPECT_EQ(dos.keys_left(), c.keys_left) << c.what;
  }
}

// The first and last letters and their neighbours in the code table: only a
// to z become capitals, each its own.
TEST(KeyChoice, UpperCasesExactlyTheLettersAToZ) {
  struct Case {
    std::uint8_t typed;
    std::uint8_t stored;
  };
  // 0xE1 and 0xFA are a and z with the top bit set, so a conversion that ignored that bit would
  // show here.
  const Case cases[] = {{'a', 'A'}, {'b', 'B'},   {'y', 'Y'},   {'z', 'Z'},  {'`', '`'},
                        {'{', '{'}, {'A', 'A'},   {'Z', 'Z'},   {'@', '@'},  {'[', '['},
                        {'0', '0'}, {0x7F, 0x7F}, {0xE1, 0xE1}, {0xFA, 0xFA}};
  for (const Case& c : cases) {
    fake::FakeDos dos;
    dos.add_keys({{c.typed, 0x1E}});
    // The empty list accepts each of these codes, so the stored byte shows the conversion alone.
    EXPECT_EQ(choose(dos, ""), std::string(1, static_cast<char>(c.stored))) << int{c.typed};
  }
  fake::FakeDos dos;
  // The a is rejected as A before z is tried, so the list is compared with the converted letter.
  dos.add_keys({{'a', 0x1E}, {'z', 0x2C}});
  EXPECT_EQ(choose(dos, "Z"), "Z") << "a lower-case z matches Z in the list";
}

TEST(KeyChoice, AnEmptyAnswerReceivesNothing) {
  fake::FakeDos dos;
  dos.add_keys({key_y});
  const platform::ScopedServices installed(dos);
  std::uint8_t allowed_keys[] = {'Y'};
  const CountedString allowed{1, allowed_keys};
  std::uint8_t beyond = '#';
  const CountedString empty{0, &beyond};
  key_choice(allowed, empty);
  EXPECT_EQ(beyond, '#');
  EXPECT_EQ(dos.keys_left(), 0u);
}

// The 0xAAAA presets differ from the zeros written for "no key" and "no press", so an untouched
// output can be told from one set to 0.
struct Polled {
  std::uint16_t char_code = 0xAAAA;
  std::uint16_t scan_code = 0xAAAA;
  std::uint16_t left = 0xAAAA;
  std::uint16_t right = 0xAAAA;
  bool operator==(const Polled&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Polled& p) {
  return out << "{" << p.char_code << ", " << p.scan_code << ", " << p.left << ", " << p.right
             << "}";
}

Polled poll(std::uint16_t use_mouse) {
  Polled p;
  key_or_mouse_poll(use_mouse, p.char_code, p.scan_code, p.left, p.right);
  return p;
}

Polled wait(std::uint16_t use_mouse) {
  Polled p;
  key_or_mouse_wait(use_mouse, p.char_code, p.scan_code, p.left, p.right);
  return p;
}

TEST(KeyOrMousePoll, WritesAllFourWithoutWaiting) {
  fake::FakeDos dos;
  const platform::ScopedServices installed(dos);
  EXPECT_EQ(poll(0), (Polled{0, 0, 0, 0})) << "nothing waiting";

  dos.add_keys({key_f1, key_q});
  EXPECT_EQ(poll(0), (Polled{0, 0x3B, 0, 0})) << "F1 comes as an extended key";
  EXPECT_EQ(dos.keys_left(), 1u) << "and is removed";
  EXPECT_EQ(dos.count(fake::Service::mouse_presses), 0u);
  EXPECT_EQ(poll(0), (Polled{'q', 0x10, 0, 0})) << "not upper-cased";

  dos.add_mouse_presses(2, 1);
  EXPECT_EQ(poll(1), (Polled{0, 0, 2, 1}));
  EXPECT_EQ(poll(1), (Polled{0, 0, 0, 0})) << "each report sets the counts back";

  dos.add_keys({key_y});
  dos.add_mouse_presses(1, 0);
  EXPECT_EQ(poll(1), (Polled{'y', 0x15, 1, 0})) << "both are read on every call";
}

TEST(KeyOrMouseWait, AKeyComesFirstThenTheMouse) {
  fake::FakeDos dos;
  const platform::ScopedServices installed(dos);
  dos.add_keys({key_y});
  dos.add_mouse_presses(1, 0);
  EXPECT_EQ(wait(1), (Polled{'y', 0x15, 0, 0}));
  EXPECT_EQ(wait(1), (Polled{0, 0, 1, 0})) << "the press stayed counted for the next call";

  dos.add_mouse_presses(0, 3);
  dos.add_keys({key_f1});
  EXPECT_EQ(wait(0), (Polled{0, 0x3B, 0, 0})) << "without the mouse only a key ends it";
  EXPECT_EQ(dos.count(fake::Service::mouse_presses), 2u);
}

TEST(KeyOrMouseWait, APressOfEitherButtonEndsTheWait) {
  struct Case {
    std::uint16_t left;
    std::uint16_t right;
  };
  for (const Case c : {Case{1, 0}, Case{0, 1}, Case{2, 3}}) {
    fake::FakeDos dos;
    const platform::ScopedServices installed(dos);
    dos.add_mouse_presses(c.left, c.right);
    EXPECT_EQ(wait(1), (Polled{0, 0, c.left, c.right})) << c.left << " and " << c.right;
    EXPECT_EQ(dos.count(fake::Service::key_status), 1u) << "the press ends the wait at once";
  }
}

TEST(KeyOrMouseWait, WritesNothingWhenNoKeyCanCome) {
  fake::FakeDos dos;
  const platform::ScopedServices installed(dos);
  EXPECT_EQ(wait(1), Polled{});
  EXPECT_EQ(wait(0), Polled{});
}

// The keyboard said a key was waiting, then hung up before it was read: the
// wait ends, and nothing is written.
TEST(KeyOrMouseWait, AKeyGoneBeforeItIsReadEndsTheWaitWithNothingWritten) {
  for (const std::uint16_t use_mouse : {std::uint16_t{0}, std::uint16_t{1}}) {
    fake::FakeDos dos;
    const platform::ScopedServices installed(dos);
    dos.add_keys({key_y});
    dos.while_waiting_for_a_key([](fake::FakeDos& keyboard) { keyboard.read_key(); });
    EXPECT_EQ(wait(use_mouse), Polled{}) << use_mouse;
    EXPECT_EQ(dos.count(fake::Service::read_key), 2u) << use_mouse;
  }
}

}  // namespace
