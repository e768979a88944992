// The word sum over a buffer of 65535 bytes, and the four shifts.
#include <gtest/gtest.h>

#include <vector>

#include "doslib/doslib.h"

namespace {

TEST(WordSum, SumsAFullLengthBufferWithoutWrappingItsCount) {
  std::vector<std::uint8_t> bytes(65535, 0x01);
  const CountedString buffer{65535, bytes.data()};
  std::uint16_t sum = 0;
  word_sum(buffer, sum);
  EXPECT_EQ(sum, static_cast<std::uint16_t>(32767u * 0x0101u));
}

TEST(Shifts, WordShiftsActOnTheBitPattern) {
  struct Case {
    bool left;
    std::int16_t value;
    std::int16_t count;
    std::int16_t result;
  };
  const Case cases[] = {
      {true, 1, 15, -32768},  {true, 0x00FF, 8, -256}, {true, 0x1234, 0, 0x1234},
      {true, 0x7FFF, 16, 0},  {true, -1, 31, 0},       {false, -2, 1, 32767},
      {false, -32768, 15, 1}, {false, -1, 16, 0},      {false, 0x1234, 0, 0x1234},
      {false, 0x4000, 31, 0},
  };
  for (const Case& c : cases) {
    std::int16_t value = c.value;
    const std::int16_t count = c.count;
    if (c.left) {
      shift_left_word(value, count);
    } else {
      shift_right_word(value, count);
    }
    EXPECT_EQ(value, c.result) << (c.left ? "left " : "right ") << c.value << " by " << c.count;
  }
}

TEST(Shifts, LongShiftsTakeTheCountAsUnsigned) {
  struct Case {
    bool left;
    std::int32_t value;
    std::int16_t count;
    std::int32_t result;
  };
  const Case cases[] = {
      {true, 3, 9, 1536},
      {true, 0x8000, 1, 65536},
      {true, 0x00012345, 16, 0x23450000},
      {true, 0x40000000, 1, -2147483647 - 1},
      {true, -1, 4, -16},
      {true, 5, 0, 5},
      {true, 5, 32, 0},
      {true, 5, 1000, 0},
      {true, 5, -1, 0},
      {true, 1, 31, -2147483647 - 1},
      {false, -1, 1, 2147483647},
      {false, 65536, 1, 0x8000},
      {false, -2147483647 - 1, 31, 1},
      {false, 5, 0, 5},
      {false, -1, 32, 0},
      {false, -1, -32768, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = c.value;
    const std::int16_t count = c.count;
    if (c.left) {
      shift_left_long(value, count);
    } else {
      shift_right_long(value, count);
    }
    EXPECT_EQ(value, c.result) << (c.left ? "left " : "right ") << c.value << " by " << c.count;
  }
}

}  // namespace
