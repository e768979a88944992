// The Windows host's own file behaviour on scratch files: names as Windows
// resolves them, regular files only, devices refused, sparse sizes. The rules
// every host keeps are held by the host suite (windows_host_contract_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/dos_names.h"
#include "platform/windows/text_encoding.h"
#include "platform/windows/windows_host.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

namespace platform::windows {
namespace {

constexpr std::uint8_t read_only = open_mode::make(open_mode::read_only, open_mode::compatibility);
constexpr std::uint8_t read_write =
    open_mode::make(open_mode::read_write, open_mode::compatibility);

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

// Beyond MAX_PATH characters Windows opens a path only in its \\?\ form,
// which the host makes from the full path; the name as given may still use
// either separator and name the folder it is in with a dot.
TEST_F(WindowsFiles, FindsAndCreatesNamesWhoseFullPathIsBeyondMaxPath) {
  const std::string folder(100, 'D');
  std::filesystem::create_directories(dir_.path() / folder / folder / folder);
  const std::string name = folder + "/" + folder + "\\.\\" + folder + "\\";
  ASSERT_GT((dir_.path() / name).wstring().size(), std::size_t{MAX_PATH});
  write_bytes(dir_.path() / folder / folder / folder / "Prog.exe", bytes_);
  std::uint16_t handle = 0;
  ASSERT_EQ(open(name + "PROG.EXE", read_only, handle), 0);
  EXPECT_EQ(read_all(handle), bytes_);
  host_.close(handle);

  ASSERT_EQ(host_.create((name + "NEW.EXE").c_str(), 0, handle), 0);
  host_.close(handle);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / folder / folder / folder / "NEW.EXE"));
}

// The lookup a folder that tells letter case apart needs (only real Windows
// has such folders): held here on an ordinary one, through the host's listing.
TEST_F(WindowsFiles, FindsNamesAsDosWouldThroughTheFolderListing) {
  write_bytes(dir_ / "Sub" / "Noext", bytes_);
  const std::wstring base = dir_.path().wstring();
  struct Case {
    const wchar_t* name;  // below the scratch folder
    DosError error;
    const wchar_t* found;
  };
  const Case cases[] = {
      {L"\\SUB\\PROG.EXE", 0, L"\\Sub\\Prog.exe"},
      {L"\\SUB\\NOEXT.", 0, L"\\Sub\\Noext"},
      {L"\\SUB\\NONE.EXE", dos_error::file_not_found, L""},
      {L"\\NONE\\PROG.EXE", dos_error::path_not_found, L""},
  };
  for (const Case& c : cases) {
    std::wstring found;
    EXPECT_EQ(find_as_dos_would(base + c.name, found), c.error) << utf8_from_wide(c.name);
    EXPECT_EQ(found, c.error == 0 ? base + c.found : L"") << utf8_from_wide(c.name);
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

TEST_F(WindowsFiles, RefuseDevicesAndMissingDirectoriesWithDosErrorNumbers) {
  const struct {
    const char* name;
    std::uint8_t mode;
    DosError error;
  } cases[] = {
      {"NOWHERE\\PROG.EXE", read_only, dos_error::path_not_found},
      {"SUB", read_only, dos_error::access_denied},
      {"SUB\\", read_only, dos_error::access_denied},
      {"CON", read_write, dos_error::access_denied},
      {"NUL", read_only, dos_error::access_denied},
      {"COM1", read_write, dos_error::access_denied},
      {"PRN", read_write, dos_error::access_denied},
      {"NUL.EXE", read_only, dos_error::access_denied},
      {"SUB\\CON.EXE", read_only, dos_error::access_denied},
      {"\\\\.\\NUL", read_only, dos_error::access_denied},
      {"\\\\?\\NUL", read_only, dos_error::access_denied},
      {"CONIN$", read_only, dos_error::access_denied},
  };
  for (const auto& c : cases) {
    std::uint16_t handle = 77;
    EXPECT_EQ(open(c.name, c.mode, handle), c.error) << c.name;
    EXPECT_EQ(handle, 77) << c.name;
    if (c.error == dos_error::access_denied) {
      EXPECT_EQ(host_.create(c.name, 0, handle), c.error) << c.name;  // never opened as a device
    }
  }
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
