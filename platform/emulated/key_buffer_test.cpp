// The keyboard buffer and press counts that the POSIX and Windows hosts fill.
#include "platform/emulated/key_buffer.h"

#include <gtest/gtest.h>

namespace platform::emulated {
namespace {

TEST(KeyBuffer, GivesKeysOldestFirstAndSaysWhetherMoreCanCome) {
  KeyBuffer buffer;
  EXPECT_EQ(buffer.status(), KeyStatus::none);
  EXPECT_EQ(buffer.take_key(), std::nullopt);
  buffer.add_key({'y', 0x15});
  buffer.add_key({0, 0x3B});
  buffer.end();
  EXPECT_EQ(buffer.status(), KeyStatus::waiting) << "keys that came before the end still count";
  EXPECT_EQ(buffer.take_key(), (BiosKey{'y', 0x15}));
  EXPECT_EQ(buffer.take_key(), (BiosKey{0, 0x3B}));
  EXPECT_EQ(buffer.status(), KeyStatus::never);
  EXPECT_EQ(buffer.take_key(), std::nullopt);
}

TEST(KeyBuffer, CountsPressesPerButtonUntilReportedAndStopsAtTheLargest) {
  KeyBuffer buffer;
  for (int i = 0; i < 3; ++i) {
    buffer.add_press(1);
  }
  buffer.add_press(0);
  buffer.add_press(2);  // the middle button: the mouse driver has only the left and the right
  EXPECT_EQ(buffer.take_presses(0), 1);
  EXPECT_EQ(buffer.take_presses(1), 3);
  EXPECT_EQ(buffer.take_presses(1), 0) << "reported once";
  EXPECT_EQ(buffer.take_presses(2), 0);
  for (int i = 0; i < 0x10005; ++i) {
    buffer.add_press(0);
  }
  EXPECT_EQ(buffer.take_presses(0), 0xFFFF) << "no wrap to a small count";
  EXPECT_EQ(buffer.status(), KeyStatus::none) << "presses are no keys";
  buffer.end();
  EXPECT_EQ(buffer.take_presses(2), 0) << "still none for the middle button";
  EXPECT_EQ(buffer.status(), KeyStatus::never) << "and that asking changed nothing else";
}

}  // namespace
}  // namespace platform::emulated
