// The built tool on real files of each kind, large ones included.
#include <gtest/gtest.h>

#include "tests/console_lines.h"
#include "tests/e2e/run_binary.h"
#include "tests/file_bytes.h"
#include "tests/mz_fixture.h"
#include "tests/scratch_dir.h"

namespace {

const std::string echo = lines::echo("PROG.EXE");

class BinaryExamination : public ::testing::Test {
 protected:
  // Runs the tool on `bytes` as prog.exe; checks that the file is unchanged.
  std::string examine(const std::vector<std::uint8_t>& bytes) {
    write_bytes(dir_ / "prog.exe", bytes);
    std::string output = run_on_prog();
    EXPECT_EQ(read_bytes(dir_ / "prog.exe"), bytes);
    return output;
  }

  std::string run_on_prog() {
    RunOptions options;
    // The name goes in without its extension, yet the file is prog.exe and the expected echo is
    // PROG.EXE, so each run also covers the completing of the name.
    options.args = {"prog"};
    options.directory = dir_.path();
    const RunResult result = run_binary(MZPROBE_BINARY, options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.timed_out);
    return result.output;
  }

  ScratchDir dir_;
};

TEST_F(BinaryExamination, ReportsEachKindOfFile) {
  // Two full pages of 512 bytes and 100 bytes of a third make 1124, exactly the file's length.
  std::vector<std::uint8_t> valid = make_mz({.last_page_bytes = 100, .page_count = 3}, 1124);
  set_right_checksum(valid);
  EXPECT_EQ(examine(valid), echo + "   Size is ok\r\n   Checksum is ok\r\n");

  // The header still claims 1124 bytes while 1100 are left, hence the 24 in the message.
  std::vector<std::uint8_t> truncated(valid.begin(), valid.end() - 24);
  EXPECT_EQ(examine(truncated), echo + "   Invalid executable (truncated by 24 bytes)\r\n");

  std::vector<std::uint8_t> packed = make_mz({.page_count = 2}, 1024);
  put_packer_code(packed, 512);
  EXPECT_EQ(examine(packed), echo + "   Processed by EXEPACK\r\n   Size is ok\r\n");

  std::vector<std::uint8_t> windows = make_mz({.page_count = 2, .new_header_offset = 0x100}, 1024);
  put_bytes(windows, 0x100, {'N', 'E'});
  EXPECT_EQ(examine(windows), echo + "   Runs under Microsoft Windows\r\n");
}

TEST_F(BinaryExamination, SumsTheLargestPageCount) {
  // The last of the 32768 pages holds one byte, so the image is 16776705 bytes long, an odd
  // length.
  std::vector<std::uint8_t> big =
      make_mz({.last_page_bytes = 1, .page_count = 0x8000}, 32767u * 512u + 1u);
  set_right_checksum(big);
  EXPECT_EQ(examine(big), echo + "   Size is ok\r\n   Checksum is ok\r\n");
}

TEST_F(BinaryExamination, ExaminesAFileOfMoreThanTwoGibibytesLikeAnyLongOne) {
  std::vector<std::uint8_t> header = make_mz({.page_count = 4}, 2048);
  set_right_checksum(header);
  write_bytes(dir_ / "prog.exe", header);
  // The header still claims 4 pages, 2048 bytes; all beyond them is a hole. The shift needs the
  // wide type, as 5 << 29 overflows a 32-bit int.
  std::filesystem::resize_file(dir_ / "prog.exe", std::uintmax_t{5} << 29);  // 2.5 GiB, sparse
  // Not through examine(), which would hold all 2.5 GiB in memory to compare them; the length
  // alone is checked afterwards.
  const std::string output = run_on_prog();
  // 19 is the length of the checksum line: 3 spaces, 14 characters, CR and LF. Whatever follows is
  // not compared.
  EXPECT_EQ(output.substr(0, echo.size() + 19), echo + "   Checksum is ok\r\n");
  EXPECT_EQ(std::filesystem::file_size(dir_ / "prog.exe"), std::uintmax_t{5} << 29);
}

}  // namespace
