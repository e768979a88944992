// The web host on the build machine: whole runs of the driver over it with
// a scripted page, and the file rules of its one in-memory file.
#include "platform/web/web_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/console_lines.h"
#include "tests/mz_fixture.h"

namespace {

using platform::BiosKey;
using platform::web::WebHost;
namespace dos_error = platform::dos_error;
namespace open_mode = platform::open_mode;

// Drives the host at two levels. Whole runs install a WebHost, call run() and compare the console
// text, the bytes left and the cut lengths that ScriptedPage recorded. The WebHostFile tests call
// open, move_pointer, read and write directly, where a write of zero bytes cuts the file at the
// handle's pointer. The host keeps a reference to its page, so a test makes the page first and
// reads results from both afterwards.
constexpr BiosKey key_y{'y', 0x15};
constexpr BiosKey key_n{'n', 0x31};
constexpr BiosKey key_enter{0x0D, 0x1C};
// The character is 0: only the second member tells this key from others without a character.
constexpr BiosKey key_f1{0, 0x3B};

// A page whose keys are scripted and whose in-place cut can be refused.
class ScriptedPage final : public platform::web::WebPage {
 public:
  explicit ScriptedPage(std::deque<BiosKey> keys = {}) : keys_(std::move(keys)) {}

  void write(std::string_view bytes) override { console.append(bytes); }
  // An empty script records a failure and throws what end_program throws, so a run unwinds into
  // run_over instead of waiting without end.
  BiosKey wait_for_key() override {
    if (keys_.empty()) {
      ADD_FAILURE() << "the run waited for a key the script does not hold";
      throw platform::web::ProgramEnded{};
    }
    const BiosKey key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool key_waiting() override { return !keys_.empty(); }
  // The length is recorded before the answer, so `cuts` also holds a cut that was refused. The
  // host shortens its own bytes only after true.
  bool cut_chosen_file(std::uint32_t length) override {
    cuts.push_back(length);
    return cut_succeeds;
  }

  std::string console;
  std::vector<std::uint32_t> cuts;
  bool cut_succeeds = true;

 private:
  std::deque<BiosKey> keys_;
};

// Runs the tool over `host` as the page's entry does.
void run_over(WebHost& host) {
  // Declared outside the try block, so that it lives until the exception that ends the run has
  // been caught.
  const platform::ScopedDosServices installed(host);
  try {
    run();
  } catch (const platform::web::ProgramEnded&) {
    // the one way a run ends
  }
}

// A program declaring 2048 bytes with a right checksum, `extra` bytes longer.
std::vector<std::uint8_t> enlarged(std::size_t extra) {
  // Four pages of 512 bytes declare 2048, so `extra` = 512 gives 2560 bytes and `extra` = 0
  // exactly the declared length. The checksum is set last, since it depends on the other bytes.
  std::vector<std::uint8_t> bytes = make_mz({.page_count = 4}, 2048 + extra);
  set_right_checksum(bytes);
  return bytes;
}

// REQUIRES: `length` is at most the size of `bytes`, or the end iterator would lie outside it.
std::vector<std::uint8_t> prefix(const std::vector<std::uint8_t>& bytes, std::size_t length) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)};
}

// The console text up to the question, to which a test adds the answer. The name appears in
// capitals although the host is given "prog.exe".
const std::string asked = lines::echo("PROG.EXE") + lines::checksum_ok + lines::question;

// Enter and F1 leave no trace on the console: the run keeps waiting, and the small y is then shown
// as "Y". One cut takes the 2560 bytes to 2048.
TEST(WebHostRun, CutsToTheDeclaredLengthOnYAfterOtherKeys) {
  const std::vector<std::uint8_t> bytes = enlarged(512);
  ScriptedPage page({key_enter, key_f1, key_y});
  WebHost host(page, "prog.exe", bytes);
  run_over(host);
  EXPECT_EQ(page.console, asked + "Y\r\n");
  EXPECT_EQ(host.file_bytes(), prefix(bytes, 2048));
  EXPECT_EQ(page.cuts, std::vector<std::uint32_t>{2048});
}

TEST(WebHostRun, LeavesTheFileOnN) {
  const std::vector<std::uint8_t> bytes = enlarged(512);
  ScriptedPage page({key_n});
  WebHost host(page, "prog.exe", bytes);
  run_over(host);
  EXPECT_EQ(page.console, asked + "N\r\n");
  EXPECT_EQ(host.file_bytes(), bytes);
  EXPECT_TRUE(page.cuts.empty());
}

// The host asks the page before it resizes its own copy, so a refusal leaves all 2148 bytes and
// reaches the run as a write fault.
TEST(WebHostRun, KeepsTheBytesWhenThePageCannotCutTheFileItself) {
  const std::vector<std::uint8_t> bytes = enlarged(100);
  ScriptedPage page({key_y});
  page.cut_succeeds = false;
  WebHost host(page, "prog.exe", bytes);
  run_over(host);
  EXPECT_EQ(page.console, asked + "Y\r\n" + lines::cannot_cut);
  EXPECT_EQ(host.file_bytes(), bytes);
}

// With no bytes, open fails before it gives out a handle, so nothing later reaches for them. The
// page has no keys: a question here would fail the test.
TEST(WebHostRun, CannotOpenAFileThePageCouldNotRead) {
  ScriptedPage page;
  WebHost host(page, "prog.exe", std::nullopt);
  run_over(host);
  EXPECT_EQ(page.console, lines::echo("PROG.EXE") + lines::cannot_open);
}

TEST(WebHostRun, NamesAFileWithoutAnExtensionWithADot) {
  ScriptedPage page;
  WebHost host(page, "prog", enlarged(0));
  // The added dot keeps the run from appending ".EXE". When the run opens "PROG.",
  // names_chosen_file drops that dot again to match "prog".
  EXPECT_EQ(host.command_tail(), "prog.\r");
  run_over(host);
  EXPECT_EQ(page.console, lines::echo("PROG.") + lines::size_ok + lines::checksum_ok);
}

// One module runs file after file: each run starts from the start state,
// whatever the one before left.
TEST(WebHostRun, EachRunStartsAfresh) {
  const std::vector<std::uint8_t> bytes = enlarged(512);
  ScriptedPage first_page({key_y});
  WebHost first(first_page, "prog.exe", bytes);
  run_over(first);
  ScriptedPage second_page;
  WebHost second(second_page, "prog.exe", enlarged(0));
  run_over(second);
  EXPECT_EQ(second_page.console, lines::echo("PROG.EXE") + lines::size_ok + lines::checksum_ok);
  ScriptedPage third_page;
  // At 100 bytes the run stops with its own message, before any size or checksum line.
  WebHost third(third_page, "prog.exe", make_mz({}, 100));
  run_over(third);
  EXPECT_EQ(third_page.console, lines::echo("PROG.EXE") + lines::too_small);
}

TEST(WebHostNames, MatchTheChosenFileAsDosWould) {
  using platform::web::names_chosen_file;
  // "PROG." matches "prog." as it stands, and "prog" only once its dot is dropped; "prog.exe" has
  // a dot of its own, so nothing is dropped. The bytes C4 and E4 differ by 0x20, as the two cases
  // of an ASCII letter do, but lie outside a to z and stay distinct. The empty name must not reach
  // the look at its last character.
  const struct {
    const char* dos_name;
    const char* chosen;
    bool matches;
  } cases[] = {
      {"PROG.EXE", "prog.exe", true},
      {"PROG.EXE", "Prog.Exe", true},
      {"MY PROG.EXE", "my prog.exe", true},
      {"PROG.", "prog", true},
      {"PROG.", "prog.", true},
      {"PROG.", "prog.exe", false},
      {"PROG.EXE", "prog", false},
      {"PROG.EXE", "prog.exe.bak", false},
      {"LEAD.EXE", " lead.exe", false},
      {"\xC4.EXE", "\xE4.exe", false},
      {"", "prog", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_chosen_file(c.dos_name, c.chosen), c.matches)
        << '"' << c.dos_name << "\" for \"" << c.chosen << '"';
  }
}

class WebHostFile : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
  // failed open the test goes on with handle 0.
  std::uint16_t open_or_fail(unsigned access) {
    std::uint16_t handle = 0;
    EXPECT_EQ(host_.open("PROG.EXE", open_mode::make(access, open_mode::deny_write), handle), 0);
    return handle;
  }

  ScriptedPage page_;
  const std::vector<std::uint8_t> bytes_ = enlarged(100);
  // Declared last because members are initialised in order and this one needs the two above. The
  // host gets its own copy, so `bytes_` stays the original to compare with.
  WebHost host_{page_, "prog.exe", bytes_};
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
  // Name and access are valid here, so only the full handle table can refuse.
  EXPECT_EQ(host_.open("PROG.EXE", open_mode::make(0, open_mode::deny_none), handle),
            dos_error::too_many_open_files);
  for (std::uint16_t next = held + 1; next < platform::handle_limit; ++next) {
    host_.close(next);
  }
  std::uint8_t byte = 0;
  std::uint16_t moved = 0;
  // `held` is still open, so the error belongs to the closed handle and not to the file.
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
  // The move past the end, to 2158, is allowed; the zero-byte write there is refused, as it would
  // lengthen the file.
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::end, 10, position), 0);
  EXPECT_EQ(host_.write(handle, data, 0, moved), dos_error::access_denied);
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::end, 0, position), 0);
  EXPECT_EQ(host_.write(handle, data, 0, moved), 0);
  EXPECT_TRUE(page_.cuts.empty()) << "a cut at the end changes nothing";
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::start, 2048, position), 0);
  EXPECT_EQ(host_.write(handle, data, 0, moved), 0);
  EXPECT_EQ(host_.file_bytes(), prefix(bytes_, 2048));
  EXPECT_EQ(host_.file_bytes().size(), 2048u);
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
  // Counted from the new end: 2048 - 48 = 2000. The old length would have given 2100.
  ASSERT_EQ(host_.move_pointer(second, platform::SeekOrigin::end, -48, position), 0);
  EXPECT_EQ(position, 2000u);
  EXPECT_EQ(host_.write(second, nullptr, 0, moved), 0);
  EXPECT_EQ(host_.file_bytes(), prefix(bytes_, 2000));
  EXPECT_EQ(page_.cuts, (std::vector<std::uint32_t>{2048, 2000}));
}

TEST_F(WebHostFile, KeepsEachHandlesAccess) {
  std::uint8_t byte = 0;
  std::uint16_t moved = 0;
  const std::uint16_t reader = open_or_fail(open_mode::read_only);
  // The pointer is at 0, so without the access check this would cut the whole file away.
  EXPECT_EQ(host_.write(reader, &byte, 0, moved), dos_error::access_denied);
  host_.close(reader);
  const std::uint16_t writer = open_or_fail(open_mode::write_only);
  EXPECT_EQ(host_.read(writer, &byte, 1, moved), dos_error::access_denied);
  host_.close(writer);
  EXPECT_EQ(host_.file_bytes(), bytes_);
}

TEST_F(WebHostFile, FailsTransfersAfterARefusedMoveUntilOneSucceeds) {
  const std::uint16_t handle = open_or_fail(open_mode::read_write);
  std::uint8_t byte = 0;
  std::uint16_t moved = 0;
  std::uint32_t position = 0;
  EXPECT_EQ(host_.move_pointer(handle, platform::SeekOrigin::start, -1, position),
            dos_error::seek_error);
  EXPECT_EQ(host_.read(handle, &byte, 1, moved), dos_error::seek_error);
  // A refused move blocks the cut too, which at pointer 0 would empty the file.
  EXPECT_EQ(host_.write(handle, &byte, 0, moved), dos_error::seek_error);
  EXPECT_EQ(host_.file_bytes(), bytes_);
  // Arriving at 0x12 from the current position shows that the refused move left the pointer at 0.
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::current, 0x12, position), 0);
  EXPECT_EQ(position, 0x12u);
  EXPECT_EQ(host_.read(handle, &byte, 1, moved), 0);
  EXPECT_EQ(byte, bytes_[0x12]);
  ASSERT_EQ(host_.move_pointer(handle, platform::SeekOrigin::end, 5, position), 0);
  EXPECT_EQ(host_.read(handle, &byte, 1, moved), 0);
  EXPECT_EQ(moved, 0) << "a read past the end moves nothing and is no error";
}

TEST(WebHostServices, GiveNoMouseAndZeroedFarMemory) {
  ScriptedPage page({key_y});
  WebHost host(page, "prog.exe", std::nullopt);
  // Asking for the status moves the key from the page into the host's buffer. read_key must find
  // it there, since the script holds no second one.
  EXPECT_EQ(host.key_status(), platform::KeyStatus::waiting);
  EXPECT_EQ(host.read_key(), key_y);
  EXPECT_EQ(host.key_status(), platform::KeyStatus::none);
  EXPECT_EQ(host.mouse_presses(0), 0);
  EXPECT_EQ(host.mouse_presses(1), 0);
  const std::span<std::uint8_t> memory = host.far_memory();
  // ASSERT, because the check for zeros below would also pass on an empty span.
  ASSERT_EQ(memory.size(), platform::far_memory_size);
  EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
