// The web host on the build machine: whole runs of the driver over it with
// a scripted page, and the file rules of its one file, read through the page.
#include "platform/web/web_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/web/scripted_page.h"
#include "tests/console_lines.h"
#include "tests/mz_fixture.h"

namespace {

using platform::BiosKey;
using platform::web::WebHost;
namespace dos_error = platform::dos_error;
namespace open_mode = platform::open_mode;

constexpr BiosKey key_y{'y', 0x15};
constexpr BiosKey key_n{'n', 0x31};
constexpr BiosKey key_enter{0x0D, 0x1C};
constexpr BiosKey key_f1{0, 0x3B};

// Runs the tool over `host` as the page's entry does.
void run_over(WebHost& host) {
  const platform::ScopedServices installed(host);
  try {
    run();
  } catch (const platform::web::ProgramEnded&) {
    // the one way a run ends
  }
}

// A program declaring 2048 bytes with a right checksum, `extra` bytes longer.
std::vector<std::uint8_t> enlarged(std::size_t extra) {
  std::vector<std::uint8_t> bytes = make_mz({.page_count = 4}, 2048 + extra);
  set_right_checksum(bytes);
  return bytes;
}

std::vector<std::uint8_t> prefix(const std::vector<std::uint8_t>& bytes, std::size_t length) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)};
}

const std::string asked = lines::echo("PROG.EXE") + lines::checksum_ok + lines::question;

// A host over the file `page` holds, named `name`.
WebHost host_for(ScriptedPage& page, const char* name = "prog.exe") {
  return {page, name, page.length};
}

TEST(WebHostRun, CutsToTheDeclaredLengthOnYAfterOtherKeys) {
  const std::vector<std::uint8_t> bytes = enlarged(512);
  ScriptedPage page(bytes, {key_enter, key_f1, key_y});
  WebHost host = host_for(page);
  run_over(host);
  EXPECT_EQ(page.console, asked + "Y\r\n");
  EXPECT_EQ(page.file(), prefix(bytes, 2048));
  EXPECT_EQ(page.cuts, std::vector<std::uint64_t>{2048});
  EXPECT_EQ(host.file_length(), 2048u);
}

TEST(WebHostRun, LeavesTheFileOnN) {
  const std::vector<std::uint8_t> bytes = enlarged(512);
  ScriptedPage page(bytes, {key_n});
  WebHost host = host_for(page);
  run_over(host);
  EXPECT_EQ(page.console, asked + "N\r\n");
  EXPECT_EQ(page.file(), bytes);
  EXPECT_TRUE(page.cuts.empty());
}

// A page examining a collection has nobody to answer: the question keeps
// its blank, as the native tool's with no terminal, and nothing is cut.
TEST(WebHostRun, LeavesTheQuestionBlankWhenNoKeyCanCome) {
  const std::vector<std::uint8_t> bytes = enlarged(512);
  ScriptedPage page(bytes);
  page.no_keyboard = true;
  WebHost host = host_for(page);
  run_over(host);
  EXPECT_EQ(page.console, asked + " \r\n");
  EXPECT_EQ(page.file(), bytes);
  EXPECT_TRUE(page.cuts.empty());
  EXPECT_EQ(host.key_status(), platform::KeyStatus::none);
}

TEST(WebHostRun, KeepsTheFileWhenThePageCannotCutIt) {
  const std::vector<std::uint8_t> bytes = enlarged(100);
  ScriptedPage page(bytes, {key_y});
  page.cut_succeeds = false;
  WebHost host = host_for(page);
  run_over(host);
  EXPECT_EQ(page.console, asked + "Y\r\n" + lines::cannot_cut);
  EXPECT_EQ(page.file(), bytes);
  EXPECT_EQ(host.file_length(), bytes.size());
}

// The browser may not give a file's bytes (or, for a file removed since it
// was chosen, call it empty): the open asks the page even for an empty file.
TEST(WebHostRun, CannotOpenAFileThePageCouldNotRead) {
  for (const std::vector<std::uint8_t>& bytes : {enlarged(0), std::vector<std::uint8_t>{}}) {
    ScriptedPage page(bytes);
    page.fails = [](std::uint64_t, std::size_t) { return true; };
    WebHost host = host_for(page);
    run_over(host);
    EXPECT_EQ(page.console, lines::echo("PROG.EXE") + lines::cannot_open);
    EXPECT_EQ(page.reads.size(), 1u);
  }
}

// A read the page cannot make after the open ends the run as a read error
// does; a slice the page cannot give is no failure while the bytes asked
// for can be read on their own.
TEST(WebHostRun, FailsOnlyOnTheBytesItCannotRead) {
  const std::vector<std::uint8_t> bytes =
      with_right_checksum(make_mz({.last_page_bytes = 100, .page_count = 400}, 204388));
  ScriptedPage slices_refused(bytes);
  slices_refused.fails = [](std::uint64_t offset, std::size_t size) {
    return offset > 0 && size > 512;
  };
  WebHost first = host_for(slices_refused);
  run_over(first);
  EXPECT_EQ(slices_refused.console, lines::echo("PROG.EXE") + lines::size_ok + lines::checksum_ok);

  ScriptedPage gone_later(bytes);
  gone_later.fails = [](std::uint64_t offset, std::size_t) { return offset >= 100000; };
  WebHost second = host_for(gone_later);
  run_over(second);
  EXPECT_EQ(gone_later.console, lines::echo("PROG.EXE") + lines::size_ok + lines::cannot_read);
}

TEST(WebHostRun, NamesAFileWithoutAnExtensionWithADot) {
  ScriptedPage page(enlarged(0));
  WebHost host = host_for(page, "prog");
  EXPECT_EQ(host.command_tail(), "prog.\r");
  run_over(host);
  EXPECT_EQ(page.console, lines::echo("PROG.") + lines::size_ok + lines::checksum_ok);
}

// The run reads `\` in a name as DOS does, as the start of a directory,
// and the page holds none: the name the page echoes is no file there, as it
// is none for the native tool, whatever the browser calls the chosen file.
TEST(WebHostRun, CannotOpenANameWithADirectoryInIt) {
  for (const char* name : {"a\\b.exe", "A\\B.EXE", "sub\\", "\\prog.exe"}) {
    ScriptedPage page(enlarged(0));
    WebHost host = host_for(page, name);
    run_over(host);
    EXPECT_TRUE(page.console.ends_with(lines::cannot_open)) << name << ": " << page.console;
    EXPECT_TRUE(page.reads.empty()) << name;
  }
}

// One module runs file after file: each run starts from the start state,
// whatever the one before left.
TEST(WebHostRun, EachRunStartsAfresh) {
  ScriptedPage first_page(enlarged(512), {key_y});
  WebHost first = host_for(first_page);
  run_over(first);
  ScriptedPage second_page(enlarged(0));
  WebHost second = host_for(second_page);
  run_over(second);
  EXPECT_EQ(second_page.console, lines::echo("PROG.EXE") + lines::size_ok + lines::checksum_ok);
  ScriptedPage third_page(make_mz({}, 100));
  WebHost third = host_for(third_page);
  run_over(third);
  EXPECT_EQ(third_page.console, lines::echo("PROG.EXE") + lines::too_small);
}

// Files of every size a browser can pick are examined as the native tool
// examines them, and the run reads no more of them than it needs: the
// header's slice, then the declared length in slices.
TEST(WebHostRun, ExaminesFilesOfAnySizeReadingOnlyWhatItNeeds) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  std::vector<std::uint8_t> text(600, 'x');
  const struct {
    const char* what;
    std::vector<std::uint8_t> head;
    std::uint64_t length;
    std::string shown;
  } cases[] = {
      {"3 GiB of text", text, 3 * gib, lines::bad_signature},
      {"a program and 3 GiB of zeros", enlarged(0), 3 * gib, lines::checksum_ok + lines::question},
      // A length that a 32-bit count would wrap to 100, too small.
      {"a program of 4 GiB and 100 bytes", enlarged(0), 4 * gib + 100,
       lines::checksum_ok + lines::question},
      {"a program of the largest length a browser gives", enlarged(0), (std::uint64_t{1} << 53) - 1,
       lines::checksum_ok + lines::question},
  };
  for (const auto& c : cases) {
    ScriptedPage page(c.head, {key_y});
    page.length = c.length;
    WebHost host = host_for(page);
    run_over(host);
    const bool asks = c.shown.ends_with(lines::question);
    EXPECT_EQ(page.console, lines::echo("PROG.EXE") + c.shown + (asks ? "Y\r\n" : "")) << c.what;
    EXPECT_EQ(page.cuts, asks ? std::vector<std::uint64_t>{2048} : std::vector<std::uint64_t>{})
        << c.what;
    std::uint64_t asked_for = 0;
    for (const ScriptedPage::Read& read : page.reads) {
      asked_for += read.size;
    }
    EXPECT_EQ(page.reads.size(), 1u) << c.what;
    EXPECT_EQ(asked_for, platform::web::FileSlices::first_slice) << c.what;
  }
}

// A name the run opens finds the chosen file as the POSIX host would find a
// file of that name alone in its directory: the native tool's result.
TEST(WebHostNames, FindTheChosenFileAsTheNativeToolWould) {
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
    ScriptedPage page(enlarged(0));
    WebHost host = host_for(page, c.chosen);
    std::uint16_t handle = 0;
    EXPECT_EQ(host.open(c.dos_name, open_mode::make(open_mode::read_write, open_mode::deny_write),
                        handle),
              c.error)
        << '"' << c.dos_name << "\" for \"" << c.chosen << '"';
  }
}

class WebHostFile : public ::testing::Test {
 protected:
  std::uint16_t open_or_fail(unsigned access) {
    std::uint16_t handle = 0;
    EXPECT_EQ(host_.open("PROG.EXE", open_mode::make(access, open_mode::deny_write), handle), 0);
    return handle;
  }

  const std::vector<std::uint8_t> bytes_ = enlarged(100);
  ScriptedPage page_{bytes_};
  WebHost host_{page_, "prog.exe", page_.length};
};

TEST_F(WebHostFile, RefusesWhatADosProgramCannotDoToIt) {
  std::uint16_t handle = 0;
  EXPECT_EQ(host_.open("PROG.EXE", open_mode::make(3, open_mode::deny_write), handle),
            dos_error::invalid_access_code);
  EXPECT_EQ(host_.open("OTHER.EXE", open_mode::make(2, open_mode::deny_write), handle),
            dos_error::file_not_found);
  EXPECT_EQ(host_.create("NEW.EXE", 0, handle), dos_error::access_denied);
  EXPECT_EQ(handle, 0) << "no handle given on a failure";
  const std::uint16_t held = open_or_fail(open_mode::read_write);
  EXPECT_EQ(held, platform::first_file_handle);
  for (std::uint16_t next = held + 1; next < platform::handle_limit; ++next) {
    EXPECT_EQ(open_or_fail(open_mode::read_only), next) << "the lowest free handle first";
  }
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
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::end, 10, position), 0);
  EXPECT_EQ(host_.write(handle, data, 0, moved), dos_error::access_denied);
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::end, 0, position), 0);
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
  ASSERT_EQ(host_.move_pointer(second, platform::SeekOrigin::end, 0, position), 0);
  ASSERT_EQ(host_.move_pointer(first, platform::SeekOrigin::start, 2048, position), 0);
  ASSERT_EQ(host_.write(first, nullptr, 0, moved), 0);
  EXPECT_EQ(host_.write(second, nullptr, 0, moved), dos_error::access_denied)
      << "the second pointer is past the new end";
  ASSERT_EQ(host_.move_pointer(second, platform::SeekOrigin::end, -48, position), 0);
  EXPECT_EQ(position, 2000u);
  EXPECT_EQ(host_.write(second, nullptr, 0, moved), 0);
  EXPECT_EQ(page_.file(), prefix(bytes_, 2000));
  EXPECT_EQ(page_.cuts, (std::vector<std::uint64_t>{2048, 2000}));
}

TEST_F(WebHostFile, KeepsEachHandlesAccess) {
  std::uint8_t byte = 0;
  std::uint16_t moved = 0;
  const std::uint16_t reader = open_or_fail(open_mode::read_only);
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
  EXPECT_EQ(host_.write(handle, &byte, 0, moved), dos_error::seek_error);
  EXPECT_EQ(page_.file(), bytes_);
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
  EXPECT_EQ(host.key_status(), platform::KeyStatus::waiting);
  EXPECT_EQ(host.read_key(), key_y);
  EXPECT_EQ(host.key_status(), platform::KeyStatus::none);
  EXPECT_EQ(host.mouse_presses(0), 0);
  EXPECT_EQ(host.mouse_presses(1), 0);
  const std::span<std::uint8_t> memory = host.far_memory();
  ASSERT_EQ(memory.size(), platform::emulated::far_memory_size);
  EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
