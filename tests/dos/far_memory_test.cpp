// The library's far routines on DOS, in memory that DOS allocated: a file is
// read into a far block, records are taken from it and put back across the
// end of the segment's window, and the block is written to a new file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doslib/doslib.h"
#include "platform/dos/interrupts.h"
#include "tests/dos/dos_scratch_host.h"
#include "tests/dos/memory_blocks.h"

namespace {

constexpr std::uint16_t whole_segment = 0x1000;  // paragraphs in 64 KiB

TEST(FarMemory, FileBytesMakeARoundTripThroughAFarBlock) {
  DosScratchHost scratch;
  const platform::ScopedServices installed(scratch.services());
  std::uint16_t segment = 0;
  ASSERT_EQ(platform::dos::allocate_paragraphs(whole_segment, segment), 0);
  EXPECT_NE(segment, platform::dos::data_segment());

  std::vector<std::uint8_t> original(1000);
  for (std::size_t i = 0; i < original.size(); ++i) {
    original[i] = static_cast<std::uint8_t>(i * 3 + 1);
  }
  scratch.put_file("FARIN.DAT", original);
  FileHandle handle = 0;
  ErrorCode error = 99;
  std::string name = scratch.dos_name("FARIN.DAT");
  name.push_back('\0');
  const CountedString in_name{9, reinterpret_cast<std::uint8_t*>(name.data())};
  file_open(in_name, 0, 4, handle, error);
  ASSERT_EQ(error, 0);
  const std::uint16_t at = 0x0100;
  const auto count = static_cast<std::uint16_t>(original.size());
  std::uint16_t moved = 0;
  file_read_far(handle, segment, at, count, moved, error);
  file_close(handle);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(moved, count);

  // Record 3 of 100 bytes begins 200 bytes in.
  std::vector<std::uint8_t> record(100, 0);
  const TransferBuffer buffer{100, record.data()};
  const std::uint16_t third = 3;
  far_get_record(segment, at, third, buffer);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), original.begin() + 200));

  // A record put at FFC0h runs over the end of the window into its start.
  const std::uint16_t near_top = 0xFFC0;
  const std::uint16_t first = 1;
  far_put_record(segment, near_top, first, buffer);
  std::vector<std::uint8_t> wrapped(36, 0);
  const TransferBuffer wrapped_buffer{36, wrapped.data()};
  const std::uint16_t start = 0;
  far_get_record(segment, start, first, wrapped_buffer);
  EXPECT_TRUE(std::equal(wrapped.begin(), wrapped.end(), record.begin() + 64));

  std::string out = scratch.dos_name("FAROUT.DAT");
  out.push_back('\0');
  const CountedString out_name{10, reinterpret_cast<std::uint8_t*>(out.data())};
  const std::uint16_t plain = 0;
  file_create(out_name, plain, handle, error);
  ASSERT_EQ(error, 0);
  file_write_far(handle, segment, at, count, moved, error);
  file_close(handle);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(moved, count);
  EXPECT_TRUE(scratch.file_bytes("FAROUT.DAT") == original);
  EXPECT_EQ(platform::dos::free_paragraphs(segment), 0);
}

}  // namespace
