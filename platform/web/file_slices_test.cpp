// The slices the web host reads the chosen file in: how large, how many,
// and what a failure of the page or a short file does to a read.
#include "platform/web/file_slices.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/web/scripted_page.h"
#include "tests/file_bytes.h"

namespace {

using platform::web::FileSlices;
using Read = ScriptedPage::Read;

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

// Reads `count` bytes at `position` through `slices`; gives them, or fails
// the test and gives none.
std::vector<std::uint8_t> read_at(FileSlices& slices, std::uint64_t position, std::size_t count) {
  std::vector<std::uint8_t> area(count);
  const std::optional<std::size_t> read = slices.read(position, area);
  EXPECT_TRUE(read.has_value()) << "at " << position;
  area.resize(read.value_or(0));
  return area;
}

std::vector<std::uint8_t> part(const std::vector<std::uint8_t>& bytes, std::size_t from,
                               std::size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// The largest file a header declares, read through in the run's 512-byte
// blocks: the page is asked ten times, each slice twice the one before up
// to 4 MiB, the last one up to the end, and never for a byte twice.
TEST(FileSlices, ReadAFileThroughInFewSlicesThatGrow) {
  constexpr std::size_t length = 32767u * 512u + 32767u;
  const std::vector<std::uint8_t> bytes = counting_bytes(length);
  ScriptedPage page(bytes);
  FileSlices slices(page, length);
  for (std::size_t at = 0; at < length; at += 512) {
    const std::size_t count = std::min<std::size_t>(512, length - at);
    ASSERT_EQ(read_at(slices, at, count), part(bytes, at, count)) << "at " << at;
  }
  EXPECT_EQ(read_at(slices, length, 512), std::vector<std::uint8_t>{}) << "nothing past the end";
  const std::vector<Read> expected = {
      {0, 64 * kib},          {64 * kib, 128 * kib},
      {192 * kib, 256 * kib}, {448 * kib, 512 * kib},
      {960 * kib, 1 * mib},   {1984 * kib, 2 * mib},
      {4032 * kib, 4 * mib},  {8128 * kib, 4 * mib},
      {12224 * kib, 4 * mib}, {16320 * kib, length - 16320 * kib},
  };
  EXPECT_EQ(page.reads, expected);
}

// A read elsewhere starts with a first slice again; a read across the end
// of a slice takes a slice from its own first byte; the bytes of a slice
// are read from it.
TEST(FileSlices, StartAFirstSliceWhereAReadLeavesTheSlice) {
  const std::vector<std::uint8_t> bytes = counting_bytes(400 * kib);
  ScriptedPage page(bytes);
  FileSlices slices(page, bytes.size());
  EXPECT_EQ(read_at(slices, 0, 28), part(bytes, 0, 28));
  EXPECT_EQ(read_at(slices, 300 * kib, 2), part(bytes, 300 * kib, 2));
  EXPECT_EQ(read_at(slices, 100, 512), part(bytes, 100, 512));
  EXPECT_EQ(read_at(slices, 64 * kib - 10, 512), part(bytes, 64 * kib - 10, 512));
  EXPECT_EQ(read_at(slices, 64 * kib + 500, 100), part(bytes, 64 * kib + 500, 100));
  const std::vector<Read> expected = {
      {0, 64 * kib}, {300 * kib, 64 * kib}, {100, 64 * kib}, {64 * kib - 10, 64 * kib}};
  EXPECT_EQ(page.reads, expected);
}

// A slice the page cannot give is no failure of the read while its own
// bytes can be read; when they cannot, the read fails, and the next read
// asks again.
TEST(FileSlices, FailOnlyWhenTheBytesAskedForCannotBeRead) {
  const std::vector<std::uint8_t> bytes = counting_bytes(200 * kib);
  ScriptedPage page(bytes);
  page.fails = [](std::uint64_t, std::size_t size) { return size > 512; };
  FileSlices slices(page, bytes.size());
  EXPECT_EQ(read_at(slices, 1000, 512), part(bytes, 1000, 512));
  EXPECT_EQ(page.reads, (std::vector<Read>{{1000, 64 * kib}, {1000, 512}}));

  page.reads.clear();
  page.fails = [](std::uint64_t, std::size_t) { return true; };
  std::vector<std::uint8_t> area(512);
  EXPECT_EQ(slices.read(2000, area), std::nullopt);
  EXPECT_EQ(page.reads, (std::vector<Read>{{2000, 64 * kib}, {2000, 512}}));
  page.fails = nullptr;
  EXPECT_EQ(read_at(slices, 2000, 512), part(bytes, 2000, 512));
}

// The page may give fewer bytes than the file's length promised (a file
// that became shorter): the file ends there, read for that once.
TEST(FileSlices, TakeAShortSliceAsTheEndOfTheFile) {
  const std::vector<std::uint8_t> bytes = counting_bytes(1000);
  ScriptedPage page(bytes);
  FileSlices slices(page, 5000);
  EXPECT_EQ(read_at(slices, 0, 512), part(bytes, 0, 512));
  EXPECT_EQ(read_at(slices, 512, 512), part(bytes, 512, 488));
  EXPECT_EQ(read_at(slices, 1000, 512), std::vector<std::uint8_t>{});
  EXPECT_EQ(page.reads, (std::vector<Read>{{0, 5000}}));
}

// After a cut the file ends at the cut, in the slice as well.
TEST(FileSlices, EndWhereTheFileWasCut) {
  const std::vector<std::uint8_t> bytes = counting_bytes(3000);
  ScriptedPage page(bytes);
  FileSlices slices(page, bytes.size());
  EXPECT_EQ(read_at(slices, 0, 512), part(bytes, 0, 512));
  slices.cut(700);
  EXPECT_EQ(slices.length(), 700u);
  EXPECT_EQ(read_at(slices, 512, 512), part(bytes, 512, 188));
  EXPECT_EQ(read_at(slices, 700, 512), std::vector<std::uint8_t>{});
  EXPECT_EQ(page.reads, (std::vector<Read>{{0, 3000}}));
}

}  // namespace
