// The length question in-process against the fake host: when it comes, what
// each answer does to the file, and a cut that is refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_dos.h"
#include "tests/console_lines.h"
#include "tests/fake_run.h"
#include "tests/mz_fixture.h"

namespace {

using platform::BiosKey;

const std::string echo = lines::echo("PROG.EXE");
using lines::question;
constexpr BiosKey key_y{'y', 0x15};
constexpr BiosKey key_n{'n', 0x31};
constexpr BiosKey key_enter{0x0D, 0x1C};
constexpr BiosKey key_f1{0, 0x3B};
constexpr BiosKey key_esc{0x1B, 0x01};

// A program declaring 2048 bytes, `extra` bytes longer, with a right checksum.
std::vector<std::uint8_t> enlarged(std::size_t extra) {
  std::vector<std::uint8_t> bytes = make_mz({.page_count = 4}, 2048 + extra);
  set_right_checksum(bytes);
  return bytes;
}

std::string examine(fake::FakeDos& dos, const std::vector<std::uint8_t>& bytes,
                    const std::vector<BiosKey>& keys) {
  dos.add_file("PROG.EXE", bytes);
  dos.add_keys(keys);
  dos.set_command_tail("prog\r");
  return run_tool(dos);
}

TEST(LengthAdjustment, YCutsToTheDeclaredLength) {
  const std::vector<std::uint8_t> bytes = enlarged(512);
  fake::FakeDos dos;
  EXPECT_EQ(examine(dos, bytes, {key_enter, key_f1, key_esc, key_y}),
            echo + lines::checksum_ok + question + "Y\r\n");
  EXPECT_EQ(dos.file_bytes("PROG.EXE"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2048));
  EXPECT_EQ(dos.open_handle_count(), 0u);
}

TEST(LengthAdjustment, NLeavesTheFile) {
  const std::vector<std::uint8_t> bytes = enlarged(512);
  fake::FakeDos dos;
  EXPECT_EQ(examine(dos, bytes, {key_n, key_y}), echo + lines::checksum_ok + question + "N\r\n");
  EXPECT_EQ(dos.file_bytes("PROG.EXE"), bytes);
  EXPECT_EQ(dos.keys_left(), 1u) << "one key press only";
}

TEST(LengthAdjustment, ARefusedCutGetsItsLine) {
  const std::vector<std::uint8_t> bytes = enlarged(100);
  fake::FakeDos clean;
  examine(clean, bytes, {key_y});
  // The cut is the last write; make the same call fail in a second run.
  std::size_t cut_call = 0;
  for (std::size_t i = 0; i < clean.calls().size(); ++i) {
    if (clean.calls()[i].service == fake::Service::write) {
      cut_call = i + 1;
    }
  }
  ASSERT_NE(cut_call, 0u);
  fake::FakeDos dos;
  dos.arm_fault(cut_call, {fake::Fault::Kind::error, platform::dos_error::access_denied});
  EXPECT_EQ(examine(dos, bytes, {key_y}),
            echo + lines::checksum_ok + question + "Y\r\n...Unable to change file size\r\n");
  EXPECT_EQ(dos.file_bytes("PROG.EXE"), bytes);
  EXPECT_EQ(dos.open_handle_count(), 0u);
}

TEST(LengthAdjustment, AFileChangedWhileTheQuestionWaitedIsNotCut) {
  std::vector<std::uint8_t> bytes = enlarged(512);
  bytes.resize(2560 + 128, 0x1A);  // what a transfer still writing it adds
  const auto first = [&bytes](std::size_t n) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  };
  struct Case {
    const char* what;
    std::size_t length_at_the_key;
    std::string after_answer;
    std::vector<std::uint8_t> file_after;
  };
  const Case cases[] = {
      {"shortened below the declared length", 1000, lines::cannot_cut, first(1000)},
      {"shortened to the declared length", 2048, lines::cannot_cut, first(2048)},
      {"shortened, still longer", 2049, lines::cannot_cut, first(2049)},
      {"lengthened", 2560 + 128, lines::cannot_cut, first(2560 + 128)},
  };
  const std::string answered = echo + lines::checksum_ok + question + "Y\r\n";
  for (const Case& c : cases) {
    fake::FakeDos dos;
    const std::size_t length = c.length_at_the_key;
    dos.while_waiting_for_a_key(
        [&first, length](fake::FakeDos& host) { host.add_file("PROG.EXE", first(length)); });
    EXPECT_EQ(examine(dos, first(2560), {key_y}), answered + c.after_answer) << c.what;
    EXPECT_EQ(dos.file_bytes("PROG.EXE"), c.file_after) << c.what;
    EXPECT_EQ(dos.open_handle_count(), 0u) << c.what;
  }
}

// The size routine gives the largest length when the move to the end is
// refused; the file is cut only at the length it was examined with.
TEST(LengthAdjustment, ALengthThatCannotBeKnownAtTheCutNeverCuts) {
  const std::vector<std::uint8_t> bytes = enlarged(512);
  fake::FakeDos clean;
  examine(clean, bytes, {key_y});
  std::size_t last_move_to_the_end = 0;
  for (std::size_t i = 0; i < clean.calls().size(); ++i) {
    const fake::Call& call = clean.calls()[i];
    if (call.service == fake::Service::move_pointer && call.origin == platform::SeekOrigin::end) {
      last_move_to_the_end = i + 1;
    }
  }
  ASSERT_NE(last_move_to_the_end, 0u);
  ASSERT_GT(last_move_to_the_end, clean.calls().size() - 8) << "the one made right before the cut";
  fake::FakeDos dos;
  dos.arm_fault(last_move_to_the_end, {fake::Fault::Kind::error, platform::dos_error::seek_error});
  EXPECT_EQ(examine(dos, bytes, {key_y}),
            echo + lines::checksum_ok + question + "Y\r\n" + lines::cannot_cut);
  EXPECT_TRUE(dos.fault_taken(last_move_to_the_end));
  EXPECT_EQ(dos.file_bytes("PROG.EXE"), bytes);
}

TEST(LengthAdjustment, OnlyALongerFileWithARightChecksumIsAsked) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string lines;
  };
  std::vector<std::uint8_t> patched = enlarged(10);
  patched[100] ^= 1;
  const std::vector<std::uint8_t> packed = with_packer_code(enlarged(10), 512);
  const std::vector<std::uint8_t> negative = make_mz({.page_count = 0xFFFF}, 600);
  const std::vector<std::uint8_t> negative_right =
      with_right_checksum(make_mz({.last_page_bytes = 100, .page_count = 0}, 600));
  // Declares 600 - 512 = 88 bytes, yet the checksum covered all 600 from the start.
  const std::vector<std::uint8_t> summed_past_declared =
      with_right_checksum(make_mz({.last_page_bytes = 600, .page_count = 0}, 700));
  const Case cases[] = {
      {"equal lengths", enlarged(0), lines::size_ok + lines::checksum_ok},
      {"longer, bad checksum", patched, lines::bad_checksum},
      {"longer and packed", packed, lines::packed},
      {"declared length below 0", negative, lines::bad_checksum},
      {"declared length below 0, right checksum", negative_right, lines::checksum_ok},
      {"checksum summed past the declared length", summed_past_declared, lines::checksum_ok},
  };
  for (const Case& c : cases) {
    fake::FakeDos dos;
    EXPECT_EQ(examine(dos, c.bytes, {key_y}), echo + c.lines) << c.what;
    EXPECT_EQ(dos.file_bytes("PROG.EXE"), c.bytes) << c.what;
    EXPECT_EQ(dos.keys_left(), 1u) << c.what << ": no key was read";
  }
}

}  // namespace
