// The built mzprobe.exe on real files, with keys typed into its console.
#include <gtest/gtest.h>

#include "tests/console_lines.h"
#include "tests/file_bytes.h"
#include "tests/mz_fixture.h"
#include "tests/scratch_dir.h"
#include "tests/windows/run_tool.h"

namespace {

// Runs the tool on files written into a scratch directory and compares its output and, where a
// file could be changed, the bytes left on disk with what is expected. The builders below give a
// valid program and a padded one that brings up the question. run_on covers a plain run from
// writing the file to checking the exit code; tests that need a run without a console, or two runs
// at once, drive ToolProcess themselves. question_lines is built from echo, so echo must stay
// defined above it.
const std::string echo = lines::echo("PROG.EXE");

std::vector<std::uint8_t> valid_file() {
  // Three pages with 100 bytes used in the last: 2 * 512 + 100 = 1124, the length passed along.
  std::vector<std::uint8_t> valid = make_mz({.last_page_bytes = 100, .page_count = 3}, 1124);
  set_right_checksum(valid);
  return valid;
}

// A valid file that a transfer padded to whole 128-byte blocks.
std::vector<std::uint8_t> enlarged_file() {
  std::vector<std::uint8_t> enlarged = valid_file();
  // 1124 rounded up to whole blocks is 9 * 128 = 1152, which leaves 28 bytes of padding.
  enlarged.resize(1152, 0x1A);
  return enlarged;
}

const std::string question_lines = echo + lines::checksum_ok + lines::question;

class ToolRuns : public ::testing::Test {
 protected:
  // Runs the tool on `bytes` as prog.exe, typing `keys` at the question.
  ToolRun run_on(const std::vector<std::uint8_t>& bytes,
                 const std::vector<INPUT_RECORD>& keys = {}) {
    // Written afresh on each call, so a case does not see what the tool did to the file in the
    // case before.
    write_bytes(dir_ / "prog.exe", bytes);
    ToolRun run = run_tool(L"prog", dir_.path(), keys);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0u);
    return run;
  }

  [[nodiscard]] std::vector<std::uint8_t> file_now() const { return read_bytes(dir_ / "prog.exe"); }

  ScratchDir dir_;
};

TEST_F(ToolRuns, ReportEachKindOfFileAndLeaveItAlone) {
  const std::vector<std::uint8_t> valid = valid_file();
  std::vector<std::uint8_t> windows = make_mz({.page_count = 2, .new_header_offset = 0x100}, 1024);
  // The mark has to stand where new_header_offset points.
  put_bytes(windows, 0x100, {'N', 'E'});
  // The truncated case keeps 1100 of the 1124 declared bytes, hence the 24 in its line.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string output;
  } cases[] = {
      {"valid", valid, echo + lines::size_ok + lines::checksum_ok},
      {"truncated", {valid.begin(), valid.end() - 24}, echo + lines::truncated_by("24")},
      {"NE", windows, echo + lines::windows},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_on(c.bytes).output, c.output) << c.what;
    EXPECT_EQ(file_now(), c.bytes) << c.what;
  }
}

TEST_F(ToolRuns, AnswerTheQuestionWithTheFirstYOrNTyped) {
  const std::vector<std::uint8_t> enlarged = enlarged_file();
  // What a Y must leave: the first 1124 bytes, without the padding.
  const std::vector<std::uint8_t> declared(enlarged.begin(), enlarged.begin() + 1124);
  // Joins the presses in order into one list, each bringing its key-down and key-up records.
  auto keys = [](std::initializer_list<std::vector<INPUT_RECORD>> presses) {
    std::vector<INPUT_RECORD> records;
    for (const auto& press : presses) {
      records.insert(records.end(), press.begin(), press.end());
    }
    return records;
  };
  const auto y = typed_key('Y', 0x15, L'y');
  const auto n = typed_key('N', 0x31, L'n');
  // In the third case a Y follows the N, and the file must still keep all 1152 bytes: what comes
  // after the first answer does not count.
  const struct {
    const char* what;
    std::vector<INPUT_RECORD> keys;
    std::string answer;
    std::vector<std::uint8_t> file_after;
  } cases[] = {
      {"Y", keys({y}), "Y", declared},
      {"N", keys({n}), "N", enlarged},
      {"other keys first, then N",
       keys({typed_key(VK_ESCAPE, 0x01, 0), typed_key(VK_UP, 0x48, 0), typed_key('X', 0x2D, L'x'),
             n, y}),
       "N", enlarged},
      {"Enter, then Y", keys({typed_key(VK_RETURN, 0x1C, L'\r'), y}), "Y", declared},
  };
  for (const auto& c : cases) {
    // The tool shares this console, so a mode it changed and did not restore would outlast it and
    // show here.
    DWORD mode_before = 0;
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::GetConsoleMode(input, &mode_before);
    EXPECT_EQ(run_on(enlarged, c.keys).output, question_lines + c.answer + "\r\n") << c.what;
    EXPECT_EQ(file_now(), c.file_after) << c.what;
    DWORD mode_after = 0;
    ::GetConsoleMode(input, &mode_after);
    EXPECT_EQ(mode_after, mode_before) << c.what << ": the console is left as it was found";
  }
}

TEST_F(ToolRuns, WithoutAConsoleEndAfterTheQuestionWithNothingCut) {
  const std::vector<std::uint8_t> enlarged = enlarged_file();
  write_bytes(dir_ / "prog.exe", enlarged);
  ToolProcess tool(L"prog", dir_.path(), false);
  const ToolRun run = tool.finish();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0u);
  // A blank stands where the typed letter would be.
  EXPECT_EQ(run.output, question_lines + " \r\n");
  EXPECT_EQ(file_now(), enlarged);
}

TEST_F(ToolRuns, RefuseASecondRunWhileTheFirstHoldsTheFile) {
  const std::vector<std::uint8_t> enlarged = enlarged_file();
  write_bytes(dir_ / "prog.exe", enlarged);
  ToolProcess first(L"prog", dir_.path());
  // The second run may start only once the first is known to be waiting at its question with the
  // file open.
  ASSERT_TRUE(first.wait_for_output(lines::question));
  // Started without a console, so its constructor does not flush the input the first run is
  // reading.
  const ToolRun second = ToolProcess(L"prog", dir_.path(), false).finish();
  EXPECT_EQ(second.output, echo + lines::cannot_open);
  // N ends the first run without cutting the file.
  first.type(typed_key('N', 0x31, L'n'));
  EXPECT_EQ(first.finish().output, question_lines + "N\r\n");
  EXPECT_EQ(file_now(), enlarged);
}

TEST_F(ToolRuns, FindNamesAsWindowsToolsDo) {
  std::filesystem::create_directory(dir_ / "My Games");
  write_bytes(dir_ / "My Games" / "game.exe", valid_file());
  write_bytes(dir_.path() / L"\u00fcbung.exe", valid_file());
  // The echo upper-cases ASCII letters, keeps the slash as typed and leaves the u-umlaut in lower
  // case, as UTF-8 bytes C3 BC. That literal is split because the B of BUNG is a hex digit and
  // would be taken into the escape.
  const struct {
    std::wstring arguments;
    std::string echoed;
  } cases[] = {
      {L"\"My Games\\game\"", "MY GAMES\\GAME.EXE"},
      {L"\"my games/GAME.exe\"", "MY GAMES/GAME.EXE"},
      {L"\u00fcbung",
       "\xc3\xbc"
       "BUNG.EXE"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_tool(c.arguments, dir_.path());
    EXPECT_EQ(run.output, lines::echo(c.echoed) + lines::size_ok + lines::checksum_ok) << c.echoed;
  }
}

// Wine has no drive without a disk in it: a letter no drive has fails the
// open the same way, and shows that the failure is a line, not a wait.
TEST_F(ToolRuns, SayTheFileCannotBeOpenedOnADriveThatHoldsNothing) {
  const DWORD drives = ::GetLogicalDrives();
  wchar_t letter = L'Z';
  // Bit 0 of the mask is drive A, so Z is bit 25. The search runs down from Z and gives up at C,
  // making D the lowest letter it can choose.
  while (letter > L'C' && (drives & (1u << (letter - L'A'))) != 0) {
    --letter;
  }
  ASSERT_GT(letter, L'C') << "every drive letter is in use";
  const std::wstring name = std::wstring(1, letter) + L":\\PROG";
  const ToolRun run = run_tool(name, dir_.path());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.output, lines::echo(std::string(1, static_cast<char>(letter)) + ":\\PROG.EXE") +
                            lines::cannot_open);
}

}  // namespace
