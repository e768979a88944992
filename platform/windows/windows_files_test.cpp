// The Windows host's file services on scratch files: names as Windows
// resolves them, regular files only, sharing, the cut, sizes, error numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/windows_host.h"
#include "tests/scratch_dir.h"

namespace platform::windows {
namespace {

constexpr std::uint8_t read_only = 0x00;
constexpr std::uint8_t read_write = 0x02;
constexpr std::uint8_t read_write_deny_write = 0x22;
constexpr std::uint8_t read_deny_none = 0x40;

class WindowsFiles : public ::testing::Test {
 protected:
  // Works in the scratch directory, as the tool works in the current one.
  WindowsFiles() {
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    std::filesystem::create_directory(dir_ / "Sub");
    write_bytes(dir_ / "Sub" / "Prog.exe", bytes_);
  }
  ~WindowsFiles() override { std::filesystem::current_path(previous_directory_); }

  DosError open(const std::string& name, std::uint8_t mode, std::uint16_t& handle) {
    return host_.open(name.c_str(), mode, handle);
  }

  std::vector<std::uint8_t> read_all(std::uint16_t handle) {
    std::vector<std::uint8_t> bytes(600);
    std::uint16_t moved = 0;
    EXPECT_EQ(host_.read(handle, bytes.data(), 600, moved), 0);
    bytes.resize(moved);
    return bytes;
  }

  ScratchDir dir_;
  std::filesystem::path previous_directory_;
  const std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(100, 0x4D);
  WindowsHost host_{L"mzprobe"};
};

TEST_F(WindowsFiles, FindsNamesWithoutRegardToCaseWithEitherSeparator) {
  const std::string absolute = (dir_ / "SUB" / "PROG.EXE").string();
  for (const std::string& name : {std::string("SUB\\PROG.EXE"), std::string("SUB/PROG.EXE"),
                                  std::string("sub\\prog.exe"), absolute}) {
    std::uint16_t handle = 0;
    ASSERT_EQ(open(name, read_only, handle), 0) << name;
    EXPECT_EQ(read_all(handle), bytes_) << name;
    host_.close(handle);
  }
}

TEST_F(WindowsFiles, FindsAndCreatesNamesWithLettersOutsideAscii) {
  write_bytes(dir_.path() / L"\u00fcbung.exe", bytes_);
  std::uint16_t handle = 0;
  // The driver upper-cases ASCII letters only.
  ASSERT_EQ(open("\xc3\xbc"
                 "BUNG.EXE",
                 read_only, handle),
            0);
  EXPECT_EQ(read_all(handle), bytes_);
  host_.close(handle);

  ASSERT_EQ(host_.create("\xc3\x84RGER.EXE", 0, handle), 0);
  host_.close(handle);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / L"\u00c4RGER.EXE"));
}

TEST_F(WindowsFiles, GiveDosErrorNumbers) {
  const struct {
    const char* name;
    std::uint8_t mode;
    DosError error;
  } cases[] = {
      {"MISSING.EXE", read_only, 2},  {"NOWHERE\\PROG.EXE", read_only, 3},
      {"SUB\\PROG.EXE", 0x03, 12},    {"SUB", read_only, 5},
      {"SUB\\", read_only, 5},        {"CON", read_write, 5},
      {"NUL", read_only, 5},          {"COM1", read_write, 5},
      {"PRN", read_write, 5},         {"NUL.EXE", read_only, 5},
      {"SUB\\CON.EXE", read_only, 5}, {"\\\\.\\NUL", read_only, 5},
      {"\\\\?\\NUL", read_only, 5},   {"CONIN$", read_only, 5},
  };
  for (const auto& c : cases) {
    std::uint16_t handle = 77;
    EXPECT_EQ(open(c.name, c.mode, handle), c.error) << c.name;
    EXPECT_EQ(handle, 77) << c.name;
    if (c.error == 5) {
      EXPECT_EQ(host_.create(c.name, 0, handle), 5) << c.name;  // never opened as a device
    }
  }
  std::uint8_t area[4];
  std::uint16_t moved = 0;
  std::uint32_t position = 0;
  for (const std::uint16_t handle : std::vector<std::uint16_t>{0, 4, 5, 19, 20, 0xFFFF}) {
    EXPECT_EQ(host_.read(handle, area, 4, moved), 6) << handle;
    EXPECT_EQ(host_.write(handle, area, 0, moved), 6) << handle;
    EXPECT_EQ(host_.move_pointer(handle, SeekOrigin::end, 0, position), 6) << handle;
  }
}

TEST_F(WindowsFiles, GiveHandlesFiveToNineteenThenTooManyOpenFiles) {
  std::vector<std::uint16_t> handles;
  std::uint16_t handle = 0;
  while (open("SUB\\PROG.EXE", read_only, handle) == 0) {
    handles.push_back(handle);
  }
  EXPECT_EQ(open("SUB\\PROG.EXE", read_only, handle), 4);
  ASSERT_EQ(handles.size(), 15u);
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  host_.close(12);
  EXPECT_EQ(open("SUB\\PROG.EXE", read_only, handle), 0);
  EXPECT_EQ(handle, 12);
}

TEST_F(WindowsFiles, DenyWriteKeepsSecondWritersOutButNotReaders) {
  std::uint16_t first = 0;
  ASSERT_EQ(open("SUB\\PROG.EXE", read_write_deny_write, first), 0);
  std::uint16_t second = 0;
  EXPECT_EQ(open("SUB\\PROG.EXE", read_write_deny_write, second), 32);
  EXPECT_EQ(open("SUB\\PROG.EXE", read_write, second), 32);
  ASSERT_EQ(open("SUB\\PROG.EXE", read_deny_none, second), 0);
  host_.close(second);
  host_.close(first);
  EXPECT_EQ(open("SUB\\PROG.EXE", read_write_deny_write, second), 0);
}

TEST_F(WindowsFiles, ReadShortAtTheEndAndSeekFromEachOrigin) {
  std::uint16_t handle = 0;
  ASSERT_EQ(open("SUB\\PROG.EXE", read_only, handle), 0);
  std::uint32_t position = 0;
  const struct {
    SeekOrigin origin;
    std::int32_t offset;
    std::uint32_t position;
  } seeks[] = {{SeekOrigin::end, 0, 100},
               {SeekOrigin::start, 30, 30},
               {SeekOrigin::current, 5, 35},
               {SeekOrigin::end, -10, 90},
               {SeekOrigin::current, 50, 140}};
  for (const auto& s : seeks) {
    ASSERT_EQ(host_.move_pointer(handle, s.origin, s.offset, position), 0) << s.position;
    EXPECT_EQ(position, s.position);
  }
  ASSERT_EQ(host_.move_pointer(handle, SeekOrigin::start, 90, position), 0);
  std::uint8_t area[512];
  std::uint16_t moved = 0;
  ASSERT_EQ(host_.read(handle, area, 512, moved), 0);
  EXPECT_EQ(moved, 10);
  ASSERT_EQ(host_.read(handle, area, 512, moved), 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(host_.move_pointer(handle, SeekOrigin::start, -1, position), 131);
  host_.close(handle);
}

TEST_F(WindowsFiles, WriteAndCutAtThePointer) {
  std::uint16_t handle = 0;
  ASSERT_EQ(open("SUB\\PROG.EXE", read_write, handle), 0);
  std::uint32_t position = 0;
  ASSERT_EQ(host_.move_pointer(handle, SeekOrigin::start, 40, position), 0);
  const std::uint8_t two[] = {1, 2};
  std::uint16_t moved = 0;
  ASSERT_EQ(host_.write(handle, two, 2, moved), 0);
  EXPECT_EQ(moved, 2);
  ASSERT_EQ(host_.write(handle, two, 0, moved), 0);
  EXPECT_EQ(moved, 0);
  host_.close(handle);
  std::vector<std::uint8_t> expected(bytes_.begin(), bytes_.begin() + 40);
  expected.insert(expected.end(), {1, 2});
  EXPECT_EQ(read_bytes(dir_ / "Sub" / "Prog.exe"), expected);
}

TEST_F(WindowsFiles, CreateEmptiesAnExistingFile) {
  std::uint16_t handle = 0;
  ASSERT_EQ(host_.create("SUB\\PROG.EXE", 0, handle), 0);
  std::uint32_t position = 7;
  ASSERT_EQ(host_.move_pointer(handle, SeekOrigin::end, 0, position), 0);
  EXPECT_EQ(position, 0u);
  host_.close(handle);
  EXPECT_TRUE(read_bytes(dir_ / "Sub" / "Prog.exe").empty());
}

TEST_F(WindowsFiles, ClampLengthsOfTwoGibibytesOrMore) {
  const struct {
    std::uintmax_t length;
    std::uint32_t reported;
  } cases[] = {{0x7FFFFFFE, 0x7FFFFFFE},
               {0x7FFFFFFF, 0x7FFFFFFF},
               {0x80000000, 0x7FFFFFFF},
               {std::uintmax_t{5} << 29, 0x7FFFFFFF}};
  for (const auto& c : cases) {
    std::filesystem::resize_file(dir_ / "Sub" / "Prog.exe", c.length);  // sparse
    std::uint16_t handle = 0;
    ASSERT_EQ(open("SUB\\PROG.EXE", read_only, handle), 0);
    std::uint32_t position = 0;
    ASSERT_EQ(host_.move_pointer(handle, SeekOrigin::end, 0, position), 0);
    EXPECT_EQ(position, c.reported) << c.length;
    host_.close(handle);
  }
}

}  // namespace
}  // namespace platform::windows
