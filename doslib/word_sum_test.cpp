// The word sum's table of sums: run by the portable tests, and under DOSBox
// (DOSTEST.EXE) against the DOS build of the routine.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "doslib/doslib.h"

namespace {

TEST(WordSum, AddsLittleEndianWordsModulo65536) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t sum_before;
    std::uint16_t sum_after;
  };
  const Case cases[] = {
      {{0x01, 0x02, 0x03, 0x04}, 0x0000, 0x0604},
      // 3, 5 and 7 words: a loop that adds several words a pass must add
      // those left over, each once.
      {{0x00, 0x01, 0x00, 0x02, 0x00, 0x04}, 0x0001, 0x0701},
      {{0x01, 0x10, 0x02, 0x20, 0x04, 0x40, 0x08, 0x80, 0x10, 0x01}, 0x0000, 0xF11F},
      {{0x01, 0x01, 0x02, 0x02, 0x04, 0x04, 0x08, 0x08, 0x10, 0x10, 0x20, 0x20, 0x40, 0x40, 0xFF},
       0x8080,
       0xFFFF},
      {{0x02, 0x00}, 0xFFFF, 0x0001},  // the carry is dropped, not added back
      {std::vector<std::uint8_t>(512, 0xFF), 0x0000, 0xFF00},
      {{0x01, 0x02, 0x03}, 0x1000, 0x1201},  // the odd last byte is not added
      {{0x7F}, 0x1234, 0x1234},
      {{}, 0xBEEF, 0xBEEF},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = c.bytes;
    const CountedString buffer{static_cast<std::uint16_t>(bytes.size()), bytes.data()};
    std::uint16_t sum = c.sum_before;
    word_sum(buffer, sum);
    EXPECT_EQ(sum, c.sum_after) << c.bytes.size() << " bytes";
  }
}

}  // namespace
