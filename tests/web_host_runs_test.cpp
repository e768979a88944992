// Whole runs of the tool over the web host on the build machine, with a
// scripted page: the lines, the cut and the reads of the chosen file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/web/scripted_page.h"
#include "platform/web/web_host.h"
#include "platform/web/web_host_fixtures.h"
#include "tests/console_lines.h"
#include "tests/mz_fixture.h"

namespace {

using platform::BiosKey;
using platform::web::WebHost;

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

const std::string asked = lines::echo("PROG.EXE") + lines::checksum_ok + lines::question;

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

}  // namespace
