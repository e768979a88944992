// The stamps that the handle table keeps of the files it holds, which decide
// whether a cut may be made.
#include "platform/emulated/handle_table.h"

#include <gtest/gtest.h>

namespace platform::emulated {
namespace {

// A write through one handle is this host's own change: every handle on the
// same file takes the file's new stamp, and no handle on another file does.
// A write whose outcome cannot be stamped leaves its handle with none, so
// that no later cut through it is made on a file it cannot vouch for.
TEST(HandleTable, AWriteRestampsEveryHandleOnItsFileAndNoOther) {
  using Table = HandleTable<int>;
  Table table;
  const std::uint8_t mode = open_mode::make(open_mode::read_write, open_mode::deny_write);
  const FileStamp examined{.volume = 1, .index = 10, .length = 768};
  const FileStamp elsewhere{.volume = 1, .index = 11, .length = 768};
  const std::uint16_t writer = table.adopt(1, mode, examined);
  const std::uint16_t twin = table.adopt(2, mode, examined);
  const std::uint16_t other = table.adopt(3, mode, elsewhere);
  const std::uint16_t unknown = table.adopt(4, mode, std::nullopt);

  FileStamp cut = examined;
  cut.length = 700;
  table.note_own_change(*table.find(writer), cut);
  EXPECT_TRUE(table.find(writer)->stamp == cut);
  EXPECT_TRUE(table.find(twin)->stamp == cut);
  EXPECT_TRUE(table.find(other)->stamp == elsewhere);
  EXPECT_FALSE(table.find(unknown)->stamp.has_value());
  EXPECT_TRUE(Table::is_as_left(*table.find(twin), cut, cut));

  table.note_own_change(*table.find(twin), std::nullopt);
  EXPECT_FALSE(table.find(twin)->stamp.has_value());
  EXPECT_FALSE(Table::is_as_left(*table.find(twin), cut, cut));
  EXPECT_TRUE(table.find(writer)->stamp == cut);
  EXPECT_TRUE(table.find(other)->stamp == elsewhere);
}

}  // namespace
}  // namespace platform::emulated
