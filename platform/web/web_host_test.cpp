// The web host on the build machine: the file rules of its one file, read
// through a scripted page, and its other services. Whole runs of the tool over
// it are in tests/web_host_runs_test.cpp.
#include "platform/web/web_host.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/web/scripted_page.h"
#include "platform/web/web_host_fixtures.h"

namespace {

using platform::BiosKey;
using platform::web::WebHost;
namespace dos_error = platform::dos_error;
namespace open_mode = platform::open_mode;

// The character and scan code a BIOS keyboard gives for the Y key, as the scripted page hands it
// to the host.
constexpr BiosKey key_y{'y', 0x15};

// A name the run opens finds the chosen file as the POSIX host would find a
// file of that name alone in its directory: the native tool's result.
TEST(WebHostNames, FindTheChosenFileAsTheNativeToolWould) {
  // The rows fix three rules. Letters A to Z match in either case, but bytes above ASCII do not:
  // C4 does not find E4. A closing dot stands for an empty extension, so PROG. finds both prog and
  // prog. but not prog.exe. A leading blank in the chosen name counts.
  const struct {
    const char* dos_name;
    const char* chosen;
    platform::DosError error;
  } cases[] = {
      {"PROG.EXE", "prog.exe", 0},
      {"PROG.EXE", "Prog.Exe", 0},
      {"MY PROG.EXE", "my prog.exe", 0},
      {"PROG.", "prog", 0},
      {"PROG.", "prog.", 0},
      {"PROG.EXE.", "prog.exe.", 0},
      {"A:B.EXE", "a:b.exe", 0},
      {"PROG.", "prog.exe", dos_error::file_not_found},
      {"PROG.EXE", "prog", dos_error::file_not_found},
      {"PROG.EXE", "prog.exe.bak", dos_error::file_not_found},
      {"LEAD.EXE", " lead.exe", dos_error::file_not_found},
      {"\xC4.EXE", "\xE4.exe", dos_error::file_not_found},
      {"", "prog", dos_error::file_not_found},
      // DOS has no file without a base name.
      {".HIDDEN.EXE", ".hidden.exe", dos_error::file_not_found},
      {".", ".", dos_error::file_not_found},
      // A backslash ends a directory's name, and the page has none.
      {"A\\B.EXE", "a\\b.exe", dos_error::path_not_found},
      {"\\PROG.EXE", "prog.exe", dos_error::path_not_found},
      {"..\\PROG.EXE", "prog.exe", dos_error::path_not_found},
      {"PROG.EXE\\", "prog.exe", dos_error::file_not_found},
      {".\\PROG.EXE", "prog.exe", 0},
  };
  for (const auto& c : cases) {
    // A new page and host for each row, so a handle opened by one row cannot use up the table or
    // change the result of the next.
    ScriptedPage page(enlarged(0));
    WebHost host = host_for(page, c.chosen);
    std::uint16_t handle = 0;
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the message names
    // the row, which the loop would otherwise hide.
    EXPECT_EQ(host.open(c.dos_name, open_mode::make(open_mode::read_write, open_mode::deny_write),
                        handle),
              c.error)
        << '"' << c.dos_name << "\" for \"" << c.chosen << '"';
  }
}

// GoogleTest builds this fixture anew for each test, so cuts and open handles never carry over
// from one test to another.
class WebHostFile : public ::testing::Test {
 protected:
  std::uint16_t open_or_fail(unsigned access) {
    std::uint16_t handle = 0;
    // ASSERT macros need a function returning void, so a failed open is only recorded here and the
    // caller goes on with whatever handle holds, at first 0.
    EXPECT_EQ(host_.open("PROG.EXE", open_mode::make(access, open_mode::deny_write), handle), 0);
    return handle;
  }

  // 2048 declared bytes and 100 more: the file's end is at 2148, from which the positions in the
  // tests below follow. Being const, it stays the reference for what the page's file held at the
  // start.
  const std::vector<std::uint8_t> bytes_ = enlarged(100);
  ScriptedPage page_{bytes_};
  // Must stay declared after page_: members are made in order, and the host takes both the page
  // and its length.
  WebHost host_{page_, "prog.exe", page_.length};
};

TEST_F(WebHostFile, RefusesWhatADosProgramCannotDoToIt) {
  std::uint16_t handle = 0;
  // DOS knows the access codes 0 to 2 (read, write, both), so 3 is refused although the name is
  // right.
  EXPECT_EQ(host_.open("PROG.EXE", open_mode::make(3, open_mode::deny_write), handle),
            dos_error::invalid_access_code);
  EXPECT_EQ(host_.open("OTHER.EXE", open_mode::make(2, open_mode::deny_write), handle),
            dos_error::file_not_found);
  EXPECT_EQ(host_.create("NEW.EXE", 0, handle), dos_error::access_denied);
  EXPECT_EQ(handle, 0) << "no handle given on a failure";
  const std::uint16_t held = open_or_fail(open_mode::read_write);
  EXPECT_EQ(held, platform::first_file_handle);
  // Fills the table up to its last handle. Several handles on the one file may be open together,
  // even though each open asks to deny writing.
  for (std::uint16_t next = held + 1; next < platform::handle_limit; ++next) {
    EXPECT_EQ(open_or_fail(open_mode::read_only), next) << "the lowest free handle first";
  }
  // Name and mode are both valid here, so the full table is the only reason left to refuse.
  EXPECT_EQ(host_.open("PROG.EXE", open_mode::make(0, open_mode::deny_none), handle),
            dos_error::too_many_open_files);
  for (std::uint16_t next = held + 1; next < platform::handle_limit; ++next) {
    host_.close(next);
  }
  std::uint8_t byte = 0;
  std::uint16_t moved = 0;
  EXPECT_EQ(host_.read(held + 1, &byte, 1, moved), dos_error::invalid_handle);
  host_.close(held);
  EXPECT_EQ(host_.read(held, &byte, 1, moved), dos_error::invalid_handle);
}

// Nothing a run in the page does can add a byte to the file: it can only be cut.
TEST_F(WebHostFile, CanOnlyBeCut) {
  const std::uint16_t handle = open_or_fail(open_mode::read_write);
  const std::uint8_t data[2] = {1, 2};
  std::uint16_t moved = 0;
  std::uint32_t position = 0;
  EXPECT_EQ(host_.write(handle, data, 2, moved), dos_error::access_denied);
  // The pointer itself may pass the end, here to 2158; it is the empty write after it that is
  // refused, since ending the file there would lengthen it.
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::end, 10, position), 0);
  EXPECT_EQ(host_.write(handle, data, 0, moved), dos_error::access_denied);
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::end, 0, position), 0);
  // A DOS write of no bytes ends the file at the pointer. At 2148 that is already the end, so it
  // succeeds without asking the page, whose cut requires a shorter length.
  EXPECT_EQ(host_.write(handle, data, 0, moved), 0);
  EXPECT_TRUE(page_.cuts.empty()) << "a cut at the end changes nothing";
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::start, 2048, position), 0);
  EXPECT_EQ(host_.write(handle, data, 0, moved), 0);
  EXPECT_EQ(page_.file(), prefix(bytes_, 2048));
  EXPECT_EQ(page_.file().size(), 2048u);
}

// Two handles on the chosen file: a cut through one is this host's own
// change, so the other may still cut, but never lengthen it again.
TEST_F(WebHostFile, SeesACutThroughAnotherHandle) {
  const std::uint16_t first = open_or_fail(open_mode::read_write);
  const std::uint16_t second = open_or_fail(open_mode::read_write);
  std::uint16_t moved = 0;
  std::uint32_t position = 0;
  // Puts the second pointer at 2148 before the first handle cuts, so that it is left 100 bytes
  // past the new end of 2048.
  ASSERT_EQ(host_.move_pointer(second, platform::SeekOrigin::end, 0, position), 0);
  ASSERT_EQ(host_.move_pointer(first, platform::SeekOrigin::start, 2048, position), 0);
  ASSERT_EQ(host_.write(first, nullptr, 0, moved), 0);
  EXPECT_EQ(host_.write(second, nullptr, 0, moved), dos_error::access_denied)
      << "the second pointer is past the new end";
  // Counts from the length the other handle's cut left: 2048 - 48 = 2000. From the old length it
  // would be 2100.
  ASSERT_EQ(host_.move_pointer(second, platform::SeekOrigin::end, -48, position), 0);
  EXPECT_EQ(position, 2000u);
  EXPECT_EQ(host_.write(second, nullptr, 0, moved), 0);
  EXPECT_EQ(page_.file(), prefix(bytes_, 2000));
  // Two cuts only: the refused write never reached the page.
  EXPECT_EQ(page_.cuts, (std::vector<std::uint64_t>{2048, 2000}));
}

TEST_F(WebHostFile, KeepsEachHandlesAccess) {
  std::uint8_t byte = 0;
  std::uint16_t moved = 0;
  const std::uint16_t reader = open_or_fail(open_mode::read_only);
  // Even an empty write needs write access. The new handle's pointer is at 0, so letting it
  // through would cut the whole file away, which the last check would show.
  EXPECT_EQ(host_.write(reader, &byte, 0, moved), dos_error::access_denied);
  host_.close(reader);
  const std::uint16_t writer = open_or_fail(open_mode::write_only);
  EXPECT_EQ(host_.read(writer, &byte, 1, moved), dos_error::access_denied);
  host_.close(writer);
  EXPECT_EQ(page_.file(), bytes_);
}

TEST_F(WebHostFile, FailsTransfersAfterARefusedMoveUntilOneSucceeds) {
  const std::uint16_t handle = open_or_fail(open_mode::read_write);
  std::uint8_t byte = 0;
  std::uint16_t moved = 0;
  std::uint32_t position = 0;
  EXPECT_EQ(host_.move_pointer(handle, platform::SeekOrigin::start, -1, position),
            dos_error::seek_error);
  EXPECT_EQ(host_.read(handle, &byte, 1, moved), dos_error::seek_error);
  // The failed move blocks cuts as well as reads; the pointer is still at 0, where a cut would
  // empty the file.
  EXPECT_EQ(host_.write(handle, &byte, 0, moved), dos_error::seek_error);
  EXPECT_EQ(page_.file(), bytes_);
  // A move from the current place gives 0x12, which shows that the refused move left the pointer
  // at 0. Its success also clears the error for the transfers after it.
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::current, 0x12, position), 0);
  EXPECT_EQ(position, 0x12u);
  EXPECT_EQ(host_.read(handle, &byte, 1, moved), 0);
  EXPECT_EQ(byte, bytes_[0x12]);
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::end, 5, position), 0);
  EXPECT_EQ(host_.read(handle, &byte, 1, moved), 0);
  EXPECT_EQ(moved, 0) << "a read past the end moves nothing and is no error";
}

TEST(WebHostServices, GiveNoMouseAndZeroedFarMemory) {
  ScriptedPage page({}, {key_y});
  WebHost host = host_for(page);
  // Asking for the status leaves the key in place, so the read after it still gets it, and only
  // then is none waiting.
  EXPECT_EQ(host.key_status(), platform::KeyStatus::waiting);
  EXPECT_EQ(host.read_key(), key_y);
  EXPECT_EQ(host.key_status(), platform::KeyStatus::none);
  EXPECT_EQ(host.mouse_presses(0), 0);
  EXPECT_EQ(host.mouse_presses(1), 0);
  const std::span<std::uint8_t> memory = host.far_memory();
  // Checked first, and fatally, because all_of is true for an empty span and would then prove
  // nothing.
  ASSERT_EQ(memory.size(), platform::emulated::far_memory_size);
  EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
