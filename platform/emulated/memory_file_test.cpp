// Moves and reads in a file held in memory, as the fake and the web page hold theirs.
#include "platform/emulated/memory_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::emulated {
namespace {

// Positions are 32-bit and signed on the DOS side: the largest, 2^31 - 1, is
// reached from every origin; one more, or one before the start, is refused
// and leaves the pointer where it was.
TEST(MemoryFile, MovesReachTheLargestPositionAndNoFurther) {
  constexpr std::size_t size = 10;
  constexpr std::int32_t largest = 0x7FFFFFFF;
  struct Case {
    std::uint32_t from;
    SeekOrigin origin;
    std::int32_t offset;
    DosError error;
    std::uint32_t to;
  };
  const Case cases[] = {
      {0, SeekOrigin::start, largest, 0, 0x7FFFFFFF},
      {0x7FFFFFFE, SeekOrigin::current, 1, 0, 0x7FFFFFFF},
      {0x7FFFFFFF, SeekOrigin::current, 1, dos_error::seek_error, 0x7FFFFFFF},
      {5, SeekOrigin::end, largest - 10, 0, 0x7FFFFFFF},
      {5, SeekOrigin::end, largest - 9, dos_error::seek_error, 5},
      {5, SeekOrigin::end, -10, 0, 0},
      {5, SeekOrigin::end, -11, dos_error::seek_error, 5},
      {5, SeekOrigin::current, -6, dos_error::seek_error, 5},
  };
  for (const Case& c : cases) {
    std::uint32_t pointer = c.from;
    std::int64_t target = 0;
    EXPECT_EQ(move_memory_pointer(pointer, size, c.origin, c.offset, target), c.error)
        << c.from << " " << c.offset;
    EXPECT_EQ(pointer, c.to) << c.from << " " << c.offset;
  }
}

}  // namespace
}  // namespace platform::emulated
