// The whole run's cut on each host's own files: Y cuts the file only as it was
// examined. Whatever another program does to the file while the question
// waits, or when its length cannot be read at the cut, the file is never cut
// to a length that was not checked, and never lengthened.
#include <gtest/gtest.h>

#include <optional>

#include "tests/console_lines.h"
#include "tests/host_contract.h"
#include "tests/mz_fixture.h"
#include "tests/run_over_host.h"

namespace {

constexpr std::size_t declared_length = 2048;

// A program declaring 2048 bytes, 512 bytes longer, with a right checksum.
std::vector<std::uint8_t> enlarged() {
  std::vector<std::uint8_t> bytes = make_mz({.page_count = 4}, declared_length + 512);
  set_right_checksum(bytes);
  return bytes;
}

std::vector<std::uint8_t> first(const std::vector<std::uint8_t>& bytes, std::size_t n) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// On a host whose sharing keeps every other writer out while the tool holds
// the file (Windows; the fake), the other program is refused instead, and the
// run goes on as if nothing had happened; on one whose lease keeps it out
// (POSIX), the run refuses the cut.
TEST_P(HostCut, YCutsOnlyTheFileAsItWasExamined) {
  const std::vector<std::uint8_t> examined = enlarged();
  std::vector<std::uint8_t> copied_over = enlarged();
  copied_over[600] ^= 0xFF;  // another build of the program, of the same length
  std::vector<std::uint8_t> appended = examined;
  appended.resize(examined.size() + 128, 0x1A);
  const std::vector<std::uint8_t> cut = first(examined, declared_length);
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> written_meanwhile;  // by another program
    bool length_unknown_at_the_cut;
    std::string after_answer;
    std::vector<std::uint8_t> file_after;
  };
  const Case cases[] = {
      {"left alone", std::nullopt, false, "", cut},
      {"left alone, its length unknown at the cut", std::nullopt, true, lines::cannot_cut,
       examined},
      {"copied over at the same length", copied_over, false, lines::cannot_cut, copied_over},
      {"still being written", appended, false, lines::cannot_cut, appended},
      {"shrunk, still longer than declared", first(examined, 2100), false, lines::cannot_cut,
       first(examined, 2100)},
      {"shrunk below the declared length, its length unknown at the cut", first(examined, 1000),
       true, lines::cannot_cut, first(examined, 1000)},
  };
  const HostProperties& properties = GetParam().properties;
  const bool refuses_after_a_writer = properties.refuses_the_cut_once_a_writer_was_kept_out;
  const bool keeps_writers_out =
      properties.refuses_every_writer_while_writing_is_denied || refuses_after_a_writer;
  const std::string asked = lines::checksum_ok + lines::question + "Y\r\n";
  for (const Case& c : cases) {
    const std::unique_ptr<HostUnderTest> host = GetParam().make();
    host->put_file("PROG.EXE", examined);
    RunOverHost run(host->services());
    bool written = false;
    if (c.written_meanwhile) {
      run.while_waiting_for_the_key(
          [&] { written = host->rewrite_file("PROG.EXE", *c.written_meanwhile); });
    }
    if (c.length_unknown_at_the_cut) {
      run.refuse_moves_to_the_end_after_the_key();
    }
    const std::string console = run.run(host->dos_name("PROG.EXE"), {'y', 0x15});
    const bool kept_out = c.written_meanwhile && !written;
    EXPECT_EQ(kept_out, c.written_meanwhile && keeps_writers_out) << c.what;
    const bool cut_as_examined =
        kept_out && !c.length_unknown_at_the_cut && !refuses_after_a_writer;
    const std::string after_answer = cut_as_examined ? "" : c.after_answer;
    EXPECT_TRUE(console.ends_with(asked + after_answer)) << c.what << "\n" << console;
    const std::vector<std::uint8_t>& file_after =
        kept_out ? (cut_as_examined ? cut : examined) : c.file_after;
    EXPECT_EQ(host->file_bytes("PROG.EXE"), file_after) << c.what;
  }
}

}  // namespace
