// The library's keyboard routines on the BIOS keyboard and DOSBox's mouse
// driver: keys are put into the BIOS buffer first (INT 16h function 05h),
// as if typed ahead. DOSBox's mouse driver is always there and counts no
// presses, so only the counts of 0 can be shown.
#include <gtest/gtest.h>

#include <initializer_list>

#include "doslib/doslib.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/interrupts.h"

namespace {

// Puts each key (scan code high, character code low) into the BIOS buffer.
void type_ahead(std::initializer_list<std::uint16_t> keys) {
  for (const std::uint16_t key : keys) {
    platform::dos::Registers registers;
    registers.ax = 0x0500;
    registers.cx = key;
    platform::dos::interrupt_16(&registers);
  }
}

constexpr std::uint16_t key_a = 0x1E61;
constexpr std::uint16_t key_f1 = 0x3B00;
constexpr std::uint16_t key_y = 0x1579;
constexpr std::uint16_t key_n = 0x314E;

TEST(Keyboard, KeyChoicePassesOverOtherKeysAndUpperCasesTheAnswer) {
  platform::dos::DosHost host;
  const platform::ScopedServices installed(host);
  std::uint8_t allowed_keys[] = {'Y', 'N'};
  const CountedString allowed{2, allowed_keys};
  std::uint8_t answer_byte = ' ';
  const CountedString answer{1, &answer_byte};
  type_ahead({key_a, key_f1, key_y, key_n});
  key_choice(allowed, answer);
  EXPECT_EQ(answer_byte, 'Y');
  key_choice(allowed, answer);
  EXPECT_EQ(answer_byte, 'N') << "the key after the answer stays in the buffer";
  EXPECT_TRUE(host.key_status() == platform::KeyStatus::none);
}

TEST(Keyboard, KeyOrMousePollTakesAWaitingKeyAndAsksTheMouseDriver) {
  platform::dos::DosHost host;
  const platform::ScopedServices installed(host);
  const std::uint16_t with_mouse = 1;
  std::uint16_t char_code = 99;
  std::uint16_t scan_code = 99;
  std::uint16_t left = 99;
  std::uint16_t right = 99;
  key_or_mouse_poll(with_mouse, char_code, scan_code, left, right);
  EXPECT_EQ(char_code, 0);
  EXPECT_EQ(scan_code, 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 0);
  type_ahead({key_f1, key_a});
  key_or_mouse_poll(with_mouse, char_code, scan_code, left, right);
  EXPECT_EQ(char_code, 0) << "an extended key";
  EXPECT_EQ(scan_code, 0x3B);
  const std::uint16_t without_mouse = 0;
  key_or_mouse_wait(without_mouse, char_code, scan_code, left, right);
  EXPECT_EQ(char_code, 'a') << "not upper-cased";
  EXPECT_EQ(scan_code, 0x1E);
  EXPECT_TRUE(host.key_status() == platform::KeyStatus::none) << "both keys were taken";
}

}  // namespace
