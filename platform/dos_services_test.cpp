// The open mode byte as DOS lays it out: DOS's own numbers for the access and
// sharing codes, which the DOS host passes on unchanged, and which sharing
// codes keep writers out.
#include "platform/dos_services.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(OpenMode, CodesAreDosNumbersAndOnlyDenyAllAndDenyWriteKeepWritersOut) {
  struct Case {
    unsigned access;
    unsigned sharing;
    std::uint8_t mode;
    bool denies_writing;
  };
  const Case cases[] = {
      {0, 0, 0x00, false}, {1, 0, 0x01, false}, {2, 0, 0x02, false}, {2, 1, 0x12, true},
      {2, 2, 0x22, true},  {0, 3, 0x30, false}, {0, 4, 0x40, false}, {2, 5, 0x52, false},
      {2, 7, 0x72, false}, {6, 10, 0x22, true}, {3, 2, 0x23, true},
  };
  for (const Case& c : cases) {
    const std::uint8_t mode = open_mode::make(c.access, c.sharing);
    EXPECT_EQ(mode, c.mode) << c.access << ", " << c.sharing;
    EXPECT_EQ(open_mode::access_of(mode), c.access & 3u) << c.access << ", " << c.sharing;
    EXPECT_EQ(open_mode::sharing_of(mode), c.sharing & 7u) << c.access << ", " << c.sharing;
    EXPECT_EQ(open_mode::denies_writing(mode), c.denies_writing) << c.access << ", " << c.sharing;
  }
  const unsigned named[] = {open_mode::read_only,     open_mode::write_only, open_mode::read_write,
                            open_mode::compatibility, open_mode::deny_all,   open_mode::deny_write,
                            open_mode::deny_read,     open_mode::deny_none};
  const unsigned numbers[] = {0, 1, 2, 0, 1, 2, 3, 4};
  for (std::size_t i = 0; i < std::size(named); ++i) {
    EXPECT_EQ(named[i], numbers[i]) << "code " << i;
  }
}

}  // namespace
}  // namespace platform
