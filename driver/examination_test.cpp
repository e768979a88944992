// The examination steps in-process against the fake host: headers in, the
// exact console lines out, and a failed read at every read site.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fake/fake_dos.h"
#include "tests/console_lines.h"
#include "tests/fake_run.h"
#include "tests/mz_fixture.h"

namespace {

using fake::Service;

using lines::bad_checksum;
using lines::cannot_read;
using lines::checksum_ok;
using lines::packed;
using lines::size_ok;
using lines::truncated_by;
using lines::windows;
// Runs the tool in-process on MZ files built in memory, then compares its console lines, its
// service calls and the file it leaves behind. make_mz lays out a header and a length, a test may
// edit the bytes, and examine hands them to a fake host that keeps the record of calls. Order
// matters around set_right_checksum: edits made before it are covered by the sum, while edits to
// summed bytes made after it are meant to break the sum.
const std::string echo = lines::echo("PROG.EXE");
// The length question, answered by no key: the fake's keyboard has none to give.
const std::string unanswered = lines::question + " \r\n";

struct ExaminationCase {
  const char* what;
  MzHeader header;
  // The real size of the file, independent of the size the header declares, so that a case can be
  // truncated or too long.
  std::size_t length;
  std::function<void(std::vector<std::uint8_t>&)> shape;  // after the header is laid
  std::string lines;                                      // after the echo
};

// Leaves the checksum word unset, for cases that end before the sum is reported or that expect it
// to be wrong.
void no_change(std::vector<std::uint8_t>& /*bytes*/) {}

std::string examine(const std::vector<std::uint8_t>& bytes, fake::FakeDos& dos) {
  dos.add_file("PROG.EXE", bytes);
  // The tail is lower-case and has no extension, so the file is found only after the name has
  // become PROG.EXE.
  dos.set_command_tail("prog\r");
  return run_tool(dos);
}

TEST(Examination, EachHeaderGetsItsLines) {
  const ExaminationCase cases[] = {
      {"empty file", {}, 0, no_change, lines::too_small},
      {"511 bytes", {}, 511, no_change, lines::too_small},
      {"letters swapped",
       {},
       512,
       [](auto& b) {
         put_bytes(b, 0, {'Z', 'M'});
       },
       lines::bad_signature},
      {"lower case",
       {},
       512,
       [](auto& b) {
         put_bytes(b, 0, {'m', 'z'});
       },
       lines::bad_signature},
      {"exactly 512 bytes", {.page_count = 1}, 512, set_right_checksum, size_ok + checksum_ok},
      {"truncated by 384",
       {.last_page_bytes = 128, .page_count = 5},
       1792,
       no_change,
       truncated_by("384")},
      {"four full pages", {.page_count = 4}, 2048, set_right_checksum, size_ok + checksum_ok},
      {"one byte longer", {.page_count = 4}, 2049, set_right_checksum, checksum_ok + unanswered},
      {"longer, patched",
       {.page_count = 4},
       2049,
       [](auto& b) {
         set_right_checksum(b);
         b[1000] ^= 1;
       },
       bad_checksum},
      {"checksum word 0", {.page_count = 4}, 2048, no_change, size_ok + bad_checksum},
      {"bytes beyond the declared length are not summed",
       {.page_count = 4},
       2100,
       [](auto& b) {
         set_right_checksum(b);
         b[2050] ^= 0xFF;
       },
       checksum_ok + unanswered},
      {"last page above 512",
       {.last_page_bytes = 600, .page_count = 2},
       1112,
       set_right_checksum,
       size_ok + checksum_ok},
      {"page count 0", {.last_page_bytes = 0, .page_count = 0}, 600, no_change, bad_checksum},
      {"page count 0, last page 100: only bytes 0 to 99 summed",
       {.last_page_bytes = 100, .page_count = 0},
       600,
       set_right_checksum,
       checksum_ok},
      {"odd last page after no whole block",
       {.last_page_bytes = 101, .page_count = 1},
       600,
       set_right_checksum,
       checksum_ok + unanswered},
      {"odd last page, its byte counts as a low half",
       {.last_page_bytes = 101, .page_count = 1},
       600,
       [](auto& b) {
         set_right_checksum(b);
         b[100] ^= 1;
         b[101] ^= 1;  // beyond the declared part: makes no difference
       },
       bad_checksum},
      {"page count FFFFh",
       {.last_page_bytes = 0, .page_count = 0xFFFF},
       600,
       no_change,
       bad_checksum},
      {"page count 8000h",
       {.last_page_bytes = 1, .page_count = 0x8000},
       1024,
       no_change,
       truncated_by("16775681")},
      {"last page FFFFh",
       {.last_page_bytes = 0xFFFF, .page_count = 2},
       1024,
       set_right_checksum,
       bad_checksum},
      {"last page FFFFh, equal length",
       {.last_page_bytes = 0xFFFF, .page_count = 2},
       511 + 513,
       no_change,
       bad_checksum},
      {"packer code at the entry point",
       {.page_count = 4},
       2048,
       [](auto& b) { put_packer_code(b, 512); },
       packed + size_ok},
      {"packed, and NE at the new header",
       {.page_count = 4, .new_header_offset = 0x400},
       2100,
       [](auto& b) {
         put_packer_code(b, 512);
         put_bytes(b, 0x400, {'N', 'E'});
       },
       packed},
      {"packed and truncated",
       {.page_count = 5},
       2048,
       [](auto& b) { put_packer_code(b, 512); },
       packed + truncated_by("512")},
      {"six of the seven bytes",
       {.page_count = 4},
       2048,
       [](auto& b) {
         put_packer_code(b, 512);
         b[518] = 0x1E;
       },
       size_ok + bad_checksum},
      {"entry CS FFF0h, IP 100h",
       {.page_count = 4, .entry_ip = 0x100, .entry_cs = 0xFFF0},
       2048,
       [](auto& b) { put_packer_code(b, 512); },
       packed + size_ok},
      {"entry IP 9000h counts in full",
       {.page_count = 80, .entry_ip = 0x9000},
       40960,
       [](auto& b) { put_packer_code(b, 512 + 0x9000); },
       packed + size_ok},
      {"entry code ending two bytes before the end",
       {.last_page_bytes = 488, .page_count = 2, .header_paragraphs = 0, .entry_ip = 1000 - 9},
       1000,
       [](auto& b) { put_packer_code(b, 1000 - 9); },
       packed + size_ok},
      {"entry code ending in the last two bytes",
       {.last_page_bytes = 488, .page_count = 2, .header_paragraphs = 0, .entry_ip = 1000 - 8},
       1000,
       [](auto& b) { put_packer_code(b, 1000 - 8); },
       size_ok + bad_checksum},
      {"entry point beyond the end",
       {.page_count = 4, .entry_ip = 0xF000},
       2048,
       no_change,
       size_ok + bad_checksum},
      {"entry point before the start",
       {.page_count = 4, .header_paragraphs = 0, .entry_cs = 0x8000},
       2048,
       no_change,
       size_ok + bad_checksum},
      {"NE at the new header",
       {.page_count = 4, .new_header_offset = 0x80},
       2048,
       [](auto& b) {
         put_bytes(b, 0x80, {'N', 'E'});
       },
       windows},
      {"NE, truncated: Windows first",
       {.page_count = 8, .new_header_offset = 0x80},
       2048,
       [](auto& b) {
         put_bytes(b, 0x80, {'N', 'E'});
       },
       windows},
      {"new header offset 0 meets MZ",
       {.page_count = 4, .new_header_offset = 0},
       2048,
       set_right_checksum,
       size_ok + checksum_ok},
      {"new header offset 9000h",
       {.page_count = 80, .new_header_offset = 0x9000},
       40960,
       [](auto& b) {
         put_bytes(b, 0x9000, {'N', 'E'});
       },
       windows},
      {"new header offset above 64 KiB: its high word counts in full",
       {.page_count = 140, .new_header_offset = 0x10080},
       std::size_t{140} * 512,
       [](auto& b) {
         put_bytes(b, 0x10080, {'N', 'E'});
       },
       windows},
      {"new header offset with the top bit set",
       {.page_count = 4, .new_header_offset = 0x80000080},
       2048,
       [](auto& b) {
         put_bytes(b, 0x80, {'N', 'E'});
       },
       size_ok + bad_checksum},
      {"new header offset FFFFFFFFh",
       {.page_count = 4, .new_header_offset = 0xFFFFFFFF},
       2048,
       [](auto& b) {
         put_bytes(b, 0x40, {'N', 'E'});
       },
       size_ok + bad_checksum},
      {"NE two bytes before the end",
       {.last_page_bytes = 488, .page_count = 2, .new_header_offset = 996},
       1000,
       [](auto& b) {
         put_bytes(b, 996, {'N', 'E'});
       },
       windows},
      {"NE with one byte after it",
       {.last_page_bytes = 488, .page_count = 2, .new_header_offset = 997},
       1000,
       [](auto& b) {
         put_bytes(b, 997, {'N', 'E'});
       },
       size_ok + bad_checksum},
      {"NE in the last two bytes",
       {.last_page_bytes = 488, .page_count = 2, .new_header_offset = 998},
       1000,
       [](auto& b) {
         put_bytes(b, 998, {'N', 'E'});
       },
       size_ok + bad_checksum},
      {"LE is another mark",
       {.page_count = 4, .new_header_offset = 0x80},
       2048,
       [](auto& b) {
         put_bytes(b, 0x80, {'L', 'E'});
         set_right_checksum(b);
       },
       size_ok + checksum_ok},
      {"negative whole pages reach past the end",
       {.last_page_bytes = 1000, .page_count = 0},
       600,
       no_change,
       cannot_read},
  };
  for (const ExaminationCase& c : cases) {
    std::vector<std::uint8_t> bytes = make_mz(c.header, c.length);
    c.shape(bytes);
    fake::FakeDos dos;
    EXPECT_EQ(examine(bytes, dos), echo + c.lines) << c.what;
    EXPECT_EQ(dos.file_bytes("PROG.EXE"), bytes) << c.what;
    EXPECT_EQ(dos.open_handle_count(), 0u) << c.what;
    EXPECT_TRUE(dos.ended()) << c.what;
  }
}

// An odd last part ends in a byte that is the low half of the last word: it
// counts, whatever the length, and the byte after it does not.
TEST(Examination, TheLastByteOfAnOddLastPageCountsInTheSum) {
  // The file is one byte longer than declared, so a right sum is followed by the length question;
  // a wrong sum is not.
  const std::string right_sum = echo + checksum_ok + unanswered;
  const std::string wrong_sum = echo + bad_checksum;
  for (const int odd : {1, 3, 9, 99, 101, 255, 511}) {
    const auto last_page_bytes = static_cast<std::uint16_t>(odd);
    const MzHeader header{.last_page_bytes = last_page_bytes, .page_count = 2};
    // One whole page precedes the odd part: with 3 bytes in it the last declared byte is 512 + 3 -
    // 1 = 514, and the file is made 516 long.
    const std::size_t last_byte = 512u + last_page_bytes - 1u;
    std::vector<std::uint8_t> bytes = make_mz(header, last_byte + 2);
    // Set before the checksum is computed, so the right sum depends on a last byte that is not
    // zero.
    bytes[last_byte] = 0x5A;
    set_right_checksum(bytes);
    fake::FakeDos right;
    EXPECT_EQ(examine(bytes, right), right_sum) << last_page_bytes;

    std::vector<std::uint8_t> changed = bytes;
    changed[last_byte] ^= 0x01;
    fake::FakeDos wrong;
    EXPECT_EQ(examine(changed, wrong), wrong_sum) << last_page_bytes;

    // Starts again from the unchanged bytes; otherwise the flip above would still break the sum.
    changed = bytes;
    changed[last_byte + 1] ^= 0xFF;
    fake::FakeDos beyond;
    EXPECT_EQ(examine(changed, beyond), right_sum)
        << last_page_bytes << ": the byte after the declared part is not summed";
  }
}

// The entry code is read wherever it lies in the file, from the first byte on;
// an entry point before the first byte is nothing to read.
TEST(Examination, TheEntryCodeIsReadFromTheFirstByteButNotBeforeIt) {
  struct Case {
    std::uint16_t entry_ip;  // with the code segment at FFFFh: 16 bytes before the file
    bool read;
  };
  // Segment FFFFh counts as -1, or -16 bytes: IP 15 gives offset -1, before the file, while 16
  // gives 0 and 17 gives 1.
  for (const Case c : {Case{15, false}, Case{16, true}, Case{17, true}}) {
    const MzHeader header{
        .page_count = 4, .header_paragraphs = 0, .entry_ip = c.entry_ip, .entry_cs = 0xFFFF};
    fake::FakeDos dos;
    examine(make_mz(header, 2048), dos);
    std::vector<std::int32_t> entry_reads;  // the offset each 7-byte read was made at
    // Stays -1 until the first move, so a 7-byte read made before any move would show up as a
    // wrong offset.
    std::int32_t offset = -1;
    for (const fake::Call& call : dos.calls()) {
      if (call.service == Service::move_pointer) {
        offset = call.offset;
      } else if (call.service == Service::read && call.amount == 7) {
        entry_reads.push_back(offset);
      }
    }
    const std::vector<std::int32_t> expected =
        c.read ? std::vector<std::int32_t>{c.entry_ip - 16} : std::vector<std::int32_t>{};
    EXPECT_EQ(entry_reads, expected) << "entry IP " << c.entry_ip;
  }
}

// The header is read in exactly its pieces, each at its own offset: a read
// longer or shorter than its field takes bytes that belong to another.
TEST(Examination, TheHeaderIsReadInItsPiecesAtTheirOffsets) {
  const MzHeader header{.page_count = 4,
                        .header_paragraphs = 2,
                        .entry_ip = 0x10,
                        .entry_cs = 3,
                        .new_header_offset = 0x80};
  fake::FakeDos dos;
  examine(make_mz(header, 2048), dos);
  std::vector<std::pair<std::int32_t, std::uint32_t>> reads;  // offset, length
  std::int32_t offset = 0;
  for (const fake::Call& call : dos.calls()) {
    if (call.service == Service::move_pointer && call.origin == platform::SeekOrigin::start) {
      offset = call.offset;
    } else if (call.service == Service::read) {
      reads.emplace_back(offset, call.amount);
      offset += static_cast<std::int32_t>(call.amount);
    }
  }
  const std::vector<std::pair<std::int32_t, std::uint32_t>> header_reads = {
      {0, 6}, {8, 2}, {0x14, 4}, {(2 + 3) * 16 + 0x10, 7}, {0x3C, 4}, {0x80, 2}};
  ASSERT_GE(reads.size(), header_reads.size());
  EXPECT_EQ(std::vector(reads.begin(), reads.begin() + 6), header_reads);
}

TEST(Examination, TooSmallFilesAreNotRead) {
  fake::FakeDos dos;
  examine(make_mz({}, 511), dos);
  // The size test ends the run before the signature is read.
  EXPECT_EQ(dos.count(Service::read), 0u);
}

TEST(Examination, TheChecksumReadsTheDeclaredPartIn512ByteBlocks) {
  struct Case {
    MzHeader header;
    std::size_t length;
    std::vector<std::uint32_t> checksum_reads;
  };
  // The last case declares 2 * 512 + 3 bytes, hence two full blocks and a read of 3; the rest of
  // the 1100 bytes is not read.
  const Case cases[] = {
      {{.page_count = 1}, 512, {512}},
      {{.last_page_bytes = 100, .page_count = 1}, 600, {100}},
      {{.last_page_bytes = 101, .page_count = 1}, 600, {101}},
      {{.last_page_bytes = 3, .page_count = 3}, 1100, {512, 512, 3}},
  };
  for (const Case& c : cases) {
    fake::FakeDos dos;
    examine(make_mz(c.header, c.length), dos);
    // The reads after the last move to the start of the file.
    std::vector<std::uint32_t> reads;
    for (const fake::Call& call : dos.calls()) {
      if (call.service == Service::move_pointer && call.offset == 0 &&
          call.origin == platform::SeekOrigin::start) {
        // Drops the reads made so far; the checksum starts with a move to offset 0, so its own
        // reads are what remains at the end.
        reads.clear();
      } else if (call.service == Service::read) {
        reads.push_back(call.amount);
      }
    }
    EXPECT_EQ(reads, c.checksum_reads) << c.length;
  }
}

TEST(Examination, TheLargestPageCountReadsExactly32767BlocksAndTheLastPart) {
  // Page count 8000h less the partly filled page wraps to 7FFFh, the largest signed word, and the
  // last part is as large as a signed word allows.
  const MzHeader header{.last_page_bytes = 0x7FFF, .page_count = 0x8000};
  const std::size_t declared = 32767u * 512u + 32767u;
  std::vector<std::uint8_t> bytes = make_mz(header, declared);
  set_right_checksum(bytes);
  fake::FakeDos dos;
  EXPECT_EQ(examine(bytes, dos), echo + size_ok + checksum_ok);
  std::size_t blocks = 0;
  std::uint32_t last_read = 0;
  for (const fake::Call& call : dos.calls()) {
    if (call.service == Service::read) {
      // The header reads are shorter and the last part is longer than 512, so only whole checksum
      // blocks are counted.
      blocks += call.amount == 512 ? 1 : 0;
      last_read = call.amount;
    }
  }
  EXPECT_EQ(blocks, 32767u);
  EXPECT_EQ(last_read, 32767u) << "the padding byte is added, not read";
}

// A read that fails or comes back short, at each read site in turn, ends the
// run with the read-failure line and leaves the file closed and unchanged.
TEST(Examination, AFailedReadAnywhereEndsTheRun) {
  // Two whole pages and 100 bytes declare 1124 of the 1300 bytes. With neither packer code nor an
  // NE mark the run goes through every step, so one file reaches all nine reads.
  std::vector<std::uint8_t> bytes =
      make_mz({.last_page_bytes = 100, .page_count = 3, .new_header_offset = 0x80}, 1300);
  set_right_checksum(bytes);
  fake::FakeDos clean;
  const std::string clean_output = examine(bytes, clean);
  // The call numbers gathered below mean something only if the undisturbed run went all the way to
  // the length question.
  ASSERT_EQ(clean_output, echo + checksum_ok + unanswered);
  std::vector<std::size_t> read_calls;
  for (std::size_t i = 0; i < clean.calls().size(); ++i) {
    if (clean.calls()[i].service == Service::read) {
      // Calls are numbered from 1 for arm_fault, while the record is indexed from 0.
      read_calls.push_back(i + 1);
    }
  }
  // header, 8, 14h, entry code, 3Ch, the mark, two blocks, the last part
  ASSERT_EQ(read_calls.size(), 9u);
  for (const std::size_t call : read_calls) {
    for (const fake::Fault fault : {fake::Fault{fake::Fault::Kind::error, 30},
                                    fake::Fault{fake::Fault::Kind::short_transfer, 0}}) {
      fake::FakeDos dos;
      // Up to the armed call the run repeats the clean one, so the same number meets the same
      // read.
      dos.arm_fault(call, fault);
      const std::string output = examine(bytes, dos);
      EXPECT_EQ(output.substr(output.size() - cannot_read.size()), cannot_read) << "call " << call;
      // Holds for the last three reads too: a sum broken off halfway gets no verdict.
      EXPECT_EQ(output.find("Checksum"), std::string::npos) << "call " << call;
      EXPECT_EQ(dos.open_handle_count(), 0u) << "call " << call;
      EXPECT_EQ(dos.file_bytes("PROG.EXE"), bytes) << "call " << call;
      // The program ends through the host and makes no service call after that.
      EXPECT_EQ(dos.calls().back().service, Service::end_program);
    }
  }
}

}  // namespace
