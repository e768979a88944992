// The file rules of platform/dos_services.h, held against each host through
// the service interface alone: open modes and sharing, create, transfers, the
// file pointer, lengths, the cut, the error numbers, and far memory. Host-only
// behaviour (FIFOs, sockets, locks between processes, sparse files, standard
// descriptors) is tested beside each host.
#include "tests/host_contract.h"

#include <algorithm>

#include "tests/file_bytes.h"

namespace {

using platform::SeekOrigin;
namespace dos_error = platform::dos_error;
namespace open_mode = platform::open_mode;

constexpr std::size_t prog_length = 1000;

}  // namespace

HostContract::HostContract() : host_(GetParam().make()), dos_(host_->services()) {
  host_->put_file("PROG.EXE", counting_bytes(prog_length));
}

platform::DosError HostContract::open(const std::string& name, unsigned access, unsigned sharing,
                                      std::uint16_t& handle) {
  return dos_.open(host_->dos_name(name).c_str(), open_mode::make(access, sharing), handle);
}

std::uint16_t HostContract::open_or_fail(const std::string& name, unsigned access,
                                         unsigned sharing) {
  std::uint16_t handle = 0;
  EXPECT_EQ(open(name, access, sharing, handle), 0) << name;
  return handle;
}

std::uint32_t HostContract::move(std::uint16_t handle, SeekOrigin origin, std::int32_t offset) {
  std::uint32_t position = 0xDEADBEEF;
  EXPECT_EQ(dos_.move_pointer(handle, origin, offset, position), 0) << offset;
  return position;
}

std::vector<std::uint8_t> HostContract::read(std::uint16_t handle, std::uint16_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::uint16_t moved = 0;
  EXPECT_EQ(dos_.read(handle, bytes.data(), count, moved), 0);
  bytes.resize(moved);
  return bytes;
}

std::vector<std::uint8_t> HostContract::bytes_of(const std::string& name) const {
  const std::optional<std::vector<std::uint8_t>> bytes = host_->file_bytes(name);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or(std::vector<std::uint8_t>{});
}

std::string host_name(const ::testing::TestParamInfo<HostMaker>& info) { return info.param.name; }

void PrintTo(const HostMaker& maker, std::ostream* out) { *out << maker.name; }

namespace {

TEST_P(HostContract, EachAccessCodeAllowsItsTransfersAndCodeThreeIsRefused) {
  struct Case {
    const char* what;
    unsigned access;
    unsigned sharing;
    platform::DosError open_error;
    platform::DosError read_error;
    platform::DosError write_error;  // of one byte, and of none (a cut)
  };
  const Case cases[] = {
      {"read-only", open_mode::read_only, open_mode::deny_none, 0, 0, dos_error::access_denied},
      {"write-only", open_mode::write_only, open_mode::compatibility, 0, dos_error::access_denied,
       0},
      {"read-write", open_mode::read_write, open_mode::deny_write, 0, 0, 0},
      {"access code 3", 3, open_mode::deny_none, dos_error::invalid_access_code, 0, 0},
      {"access code 3, deny-write", 3, open_mode::deny_write, dos_error::invalid_access_code, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint16_t handle = 0xBEEF;
    ASSERT_EQ(open("PROG.EXE", c.access, c.sharing, handle), c.open_error) << c.what;
    if (c.open_error != 0) {
      EXPECT_EQ(handle, 0xBEEF) << c.what << ": a refused open writes no handle";
      continue;
    }
    EXPECT_GE(handle, platform::first_file_handle) << c.what;
    EXPECT_LT(handle, platform::handle_limit) << c.what;
    std::uint8_t byte = 0xEE;
    std::uint16_t moved = 0;
    EXPECT_EQ(dos_.read(handle, &byte, 1, moved), c.read_error) << c.what;
    move(handle, SeekOrigin::start, 0);
    const std::uint8_t first = 0;  // what the file holds there already
    EXPECT_EQ(dos_.write(handle, &first, 1, moved), c.write_error) << c.what;
    EXPECT_EQ(dos_.write(handle, nullptr, 0, moved), c.write_error) << c.what;
    dos_.close(handle);
    const std::size_t kept = c.write_error == 0 ? 1 : prog_length;
    EXPECT_EQ(bytes_of("PROG.EXE").size(), kept) << c.what << ": only a permitted cut cuts";
    host_->put_file("PROG.EXE", counting_bytes(prog_length));
  }
}

TEST_P(HostContract, OpenersThatDenyWritingKeepEachOtherOutButNotPlainReaders) {
  struct Case {
    const char* what;
    unsigned first_access;
    unsigned first_sharing;
    unsigned second_access;
    unsigned second_sharing;
    platform::DosError second_error;
  };
  using namespace open_mode;
  const Case cases[] = {
      {"two deny-write writers", read_write, deny_write, read_write, deny_write,
       dos_error::sharing_violation},
      {"a deny-write reader after a writer", read_write, deny_write, read_only, deny_write,
       dos_error::sharing_violation},
      {"a deny-write writer after a reader", read_only, deny_write, read_write, deny_write,
       dos_error::sharing_violation},
      {"deny-all counts as deny-write", read_write, deny_all, read_only, deny_write,
       dos_error::sharing_violation},
      {"two deny-write readers", read_only, deny_write, read_only, deny_write, 0},
      {"a plain reader beside a writer", read_write, deny_write, read_only, deny_none, 0},
      {"a deny-write reader beside a plain reader", read_only, deny_none, read_only, deny_write, 0},
      {"two plain readers", read_only, compatibility, read_only, deny_none, 0},
  };
  for (const Case& c : cases) {
    const std::uint16_t first = open_or_fail("PROG.EXE", c.first_access, c.first_sharing);
    std::uint16_t second = 0;
    EXPECT_EQ(open("PROG.EXE", c.second_access, c.second_sharing, second), c.second_error)
        << c.what;
    if (c.second_error == 0) {
      EXPECT_NE(second, first) << c.what;
      EXPECT_EQ(read(second, 1), std::vector<std::uint8_t>{0}) << c.what;
      dos_.close(second);
    }
    dos_.close(first);
    const std::uint16_t after = open_or_fail("PROG.EXE", c.second_access, c.second_sharing);
    dos_.close(after);  // the close took the first holder's claim with it
  }
}

TEST_P(HostContract, AWriterThatDeniesNothingBesideAHolderThatDeniesWritingIsAsTheHostSays) {
  const platform::DosError expected =
      GetParam().properties.refuses_every_writer_while_writing_is_denied
          ? dos_error::sharing_violation
          : 0;
  for (const unsigned sharing : {open_mode::compatibility, open_mode::deny_none}) {
    const std::uint16_t holder =
        open_or_fail("PROG.EXE", open_mode::read_only, open_mode::deny_write);
    std::uint16_t writer = 0;
    EXPECT_EQ(open("PROG.EXE", open_mode::read_write, sharing, writer), expected) << sharing;
    if (expected == 0) {
      dos_.close(writer);
    }
    dos_.close(holder);
  }
}

TEST_P(HostContract, HandlesAreTheLowestFreeInTheirRangeUntilNoneIsLeft) {
  std::vector<std::uint16_t> handles;
  for (std::uint16_t expected = platform::first_file_handle; expected < platform::handle_limit;
       ++expected) {
    handles.push_back(open_or_fail("PROG.EXE", open_mode::read_only, open_mode::deny_none));
    EXPECT_EQ(handles.back(), expected);
  }
  // DOS's own numbers: 0 to 4 are the standard devices, and a program has 20.
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  std::uint16_t handle = 0;
  EXPECT_EQ(open("PROG.EXE", open_mode::read_only, open_mode::deny_none, handle),
            dos_error::too_many_open_files);
  EXPECT_EQ(dos_.create(host_->dos_name("NEW.DAT").c_str(), 0, handle),
            dos_error::too_many_open_files);
  EXPECT_FALSE(host_->file_bytes("NEW.DAT").has_value()) << "a refused create makes nothing";
  EXPECT_EQ(dos_.create(host_->dos_name("PROG.EXE").c_str(), 0, handle),
            dos_error::too_many_open_files);
  EXPECT_EQ(bytes_of("PROG.EXE"), counting_bytes(prog_length)) << "nor empties what is there";
  dos_.close(handles[3]);
  EXPECT_EQ(open_or_fail("PROG.EXE", open_mode::read_only, open_mode::deny_none), handles[3]);
  for (const std::uint16_t open_handle : handles) {
    dos_.close(open_handle);
  }
}

TEST_P(HostContract, CreateMakesOrEmptiesAFileOpenForReadingAndWriting) {
  for (const char* name : {"NEW.DAT", "PROG.EXE"}) {
    std::uint16_t handle = 0;
    ASSERT_EQ(dos_.create(host_->dos_name(name).c_str(), 0, handle), 0) << name;
    EXPECT_EQ(move(handle, SeekOrigin::end, 0), 0u) << name << " is empty";
    const std::uint8_t data[] = {'M', 'Z', 1, 2, 3};
    std::uint16_t moved = 0;
    ASSERT_EQ(dos_.write(handle, data, sizeof data, moved), 0) << name;
    EXPECT_EQ(moved, sizeof data) << name;
    move(handle, SeekOrigin::start, 1);
    EXPECT_EQ(read(handle, 10), (std::vector<std::uint8_t>{'Z', 1, 2, 3})) << name;
    dos_.close(handle);
    EXPECT_EQ(bytes_of(name), (std::vector<std::uint8_t>{'M', 'Z', 1, 2, 3})) << name;
  }
}

TEST_P(HostContract, ReadsMoveWhatIsThereAndAShortCountIsNoError) {
  const std::uint16_t handle =
      open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_write);
  struct Case {
    std::int32_t at;
    std::uint16_t count;
    std::size_t moved;
  };
  const Case cases[] = {{0, 6, 6},      {700, 512, 300}, {999, 1, 1},
                        {1000, 512, 0}, {1200, 16, 0},   {8, 0, 0}};
  for (const Case& c : cases) {
    move(handle, SeekOrigin::start, c.at);
    std::vector<std::uint8_t> area(c.count + std::size_t{1}, 0xEE);
    std::uint16_t moved = 0xBEEF;
    ASSERT_EQ(dos_.read(handle, area.data(), c.count, moved), 0) << c.at;
    ASSERT_EQ(moved, c.moved) << c.at;
    for (std::size_t i = 0; i < c.moved; ++i) {
      ASSERT_EQ(area[i], static_cast<std::uint8_t>(c.at + static_cast<std::int32_t>(i))) << c.at;
    }
    EXPECT_EQ(area[c.moved], 0xEE) << c.at << ": the bytes past the ones read keep theirs";
    EXPECT_EQ(move(handle, SeekOrigin::current, 0), static_cast<std::uint32_t>(c.at) + c.moved)
        << c.at << ": the pointer moved past what was read";
  }
  dos_.close(handle);
}

TEST_P(HostContract, WritesReplaceBytesInPlaceAndLengthenThePassedEnd) {
  const std::uint16_t handle =
      open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_write);
  const std::uint8_t patch[] = {0xA1, 0xA2, 0xA3, 0xA4};
  std::uint16_t moved = 0;
  move(handle, SeekOrigin::start, 500);
  ASSERT_EQ(dos_.write(handle, patch, sizeof patch, moved), 0);
  EXPECT_EQ(moved, sizeof patch);
  EXPECT_EQ(move(handle, SeekOrigin::current, 0), 504u);
  EXPECT_EQ(read(handle, 1), std::vector<std::uint8_t>{504 % 256}) << "read back after a write";
  move(handle, SeekOrigin::end, -2);
  ASSERT_EQ(dos_.write(handle, patch, sizeof patch, moved), 0);
  EXPECT_EQ(move(handle, SeekOrigin::end, 0), 1002u);
  dos_.close(handle);

  std::vector<std::uint8_t> expected = counting_bytes(prog_length);
  std::copy(std::begin(patch), std::end(patch), expected.begin() + 500);
  expected.resize(998);
  expected.insert(expected.end(), std::begin(patch), std::end(patch));
  EXPECT_EQ(bytes_of("PROG.EXE"), expected);
}

TEST_P(HostContract, ThePointerMovesFromEachOriginButNeverBeforeTheStart) {
  const std::uint16_t handle =
      open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_write);
  EXPECT_EQ(move(handle, SeekOrigin::current, 0), 0u) << "an open starts at the first byte";
  struct Case {
    SeekOrigin origin;
    std::int32_t offset;
    std::uint32_t position;  // from a pointer at 100
  };
  const Case cases[] = {
      {SeekOrigin::start, 8, 8},     {SeekOrigin::start, 200, 200},
      {SeekOrigin::start, 0, 0},     {SeekOrigin::current, -10, 90},
      {SeekOrigin::current, 0, 100}, {SeekOrigin::current, 250, 350},
      {SeekOrigin::end, 0, 1000},    {SeekOrigin::end, -1, 999},
      {SeekOrigin::end, 24, 1024},   {SeekOrigin::start, 999000, 999000},
  };
  for (const Case& c : cases) {
    move(handle, SeekOrigin::start, 100);
    EXPECT_EQ(move(handle, c.origin, c.offset), c.position) << c.offset;
    const std::vector<std::uint8_t> next = read(handle, 1);
    if (c.position < prog_length) {
      EXPECT_EQ(next, std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.position)}) << c.offset;
    } else {
      EXPECT_TRUE(next.empty()) << c.offset << ": past the end";
    }
  }
  const Case before_the_start[] = {
      {SeekOrigin::start, -1, 0}, {SeekOrigin::current, -101, 0}, {SeekOrigin::end, -1001, 0}};
  for (const Case& c : before_the_start) {
    move(handle, SeekOrigin::start, 100);
    std::uint32_t position = 0xBEEF;
    EXPECT_EQ(dos_.move_pointer(handle, c.origin, c.offset, position), dos_error::seek_error)
        << c.offset;
    EXPECT_EQ(position, 0xBEEFu) << c.offset << ": a refused move writes no place";
    EXPECT_EQ(move(handle, SeekOrigin::current, 0), 100u) << c.offset << ": and moves nothing";
  }
  dos_.close(handle);
}

TEST_P(HostContract, AfterARefusedMoveNothingIsReadOrWrittenUntilAMoveSucceeds) {
  const std::uint16_t handle =
      open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_write);
  // A read first, so that a host that reads ahead holds the bytes past the pointer.
  ASSERT_EQ(read(handle, 6).size(), 6u);
  move(handle, SeekOrigin::start, 100);
  std::uint32_t position = 0;
  ASSERT_EQ(dos_.move_pointer(handle, SeekOrigin::start, -1, position), dos_error::seek_error);
  std::uint8_t byte = 0xEE;
  std::uint16_t moved = 0xBEEF;
  EXPECT_EQ(dos_.read(handle, &byte, 1, moved), dos_error::seek_error);
  EXPECT_EQ(dos_.write(handle, &byte, 1, moved), dos_error::seek_error);
  EXPECT_EQ(dos_.write(handle, nullptr, 0, moved), dos_error::seek_error) << "no cut either";
  EXPECT_EQ(moved, 0xBEEF);
  EXPECT_EQ(bytes_of("PROG.EXE"), counting_bytes(prog_length)) << "nothing written";
  EXPECT_EQ(move(handle, SeekOrigin::current, 0), 100u);
  EXPECT_EQ(read(handle, 1), std::vector<std::uint8_t>{100}) << "a move that succeeds ends it";
  dos_.close(handle);
}

TEST_P(HostContract, AZeroByteWriteMakesTheFileEndAtThePointer) {
  host_->put_file("EMPTY", {});
  const std::uint16_t empty = open_or_fail("EMPTY", open_mode::read_write, open_mode::deny_write);
  EXPECT_EQ(move(empty, SeekOrigin::end, 0), 0u);
  dos_.close(empty);

  const std::uint16_t handle =
      open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_write);
  move(handle, SeekOrigin::start, 700);
  std::uint16_t moved = 0xBEEF;
  ASSERT_EQ(dos_.write(handle, nullptr, 0, moved), 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(move(handle, SeekOrigin::current, 0), 700u) << "the pointer stays at the new end";
  EXPECT_TRUE(read(handle, 10).empty());
  EXPECT_EQ(move(handle, SeekOrigin::end, 0), 700u);
  ASSERT_EQ(dos_.write(handle, nullptr, 0, moved), 0) << "a cut at the end changes nothing";
  EXPECT_EQ(bytes_of("PROG.EXE"), counting_bytes(700));

  move(handle, SeekOrigin::start, 10);
  EXPECT_EQ(read(handle, 2), (std::vector<std::uint8_t>{10, 11})) << "the bytes before it stay";
  // A cut past the end lengthens the file, as on DOS; the tool checks the
  // length before it cuts so that this never happens to the examined file.
  move(handle, SeekOrigin::start, 800);
  ASSERT_EQ(dos_.write(handle, nullptr, 0, moved), 0);
  EXPECT_EQ(move(handle, SeekOrigin::end, 0), 800u);
  dos_.close(handle);
  EXPECT_EQ(bytes_of("PROG.EXE").size(), 800u);

  // A cut at the first byte, after a read has taken the pointer away from it,
  // leaves the file empty.
  const std::uint16_t again =
      open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_write);
  EXPECT_EQ(read(again, 10).size(), 10u);
  move(again, SeekOrigin::start, 0);
  ASSERT_EQ(dos_.write(again, nullptr, 0, moved), 0);
  EXPECT_EQ(move(again, SeekOrigin::current, 0), 0u);
  EXPECT_TRUE(read(again, 10).empty());
  EXPECT_EQ(move(again, SeekOrigin::end, 0), 0u);
  dos_.close(again);
  EXPECT_TRUE(bytes_of("PROG.EXE").empty());
}

TEST_P(HostContract, MissingFilesAndHandlesThatNameNoFileGiveTheirErrorNumbers) {
  std::uint16_t handle = 0xBEEF;
  EXPECT_EQ(open("NOFILE.EXE", open_mode::read_only, open_mode::deny_none, handle),
            dos_error::file_not_found);
  EXPECT_EQ(handle, 0xBEEF);
  EXPECT_FALSE(host_->file_bytes("NOFILE.EXE").has_value()) << "an open creates nothing";

  const std::uint16_t closed =
      open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_write);
  dos_.close(closed);
  for (const std::uint16_t bad :
       {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{4}, closed, std::uint16_t{19},
        platform::handle_limit, std::uint16_t{0xFFFF}}) {
    std::uint8_t byte = 0;
    std::uint16_t moved = 0xBEEF;
    std::uint32_t position = 0xBEEF;
    EXPECT_EQ(dos_.read(bad, &byte, 1, moved), dos_error::invalid_handle) << bad;
    EXPECT_EQ(dos_.write(bad, &byte, 1, moved), dos_error::invalid_handle) << bad;
    EXPECT_EQ(dos_.write(bad, nullptr, 0, moved), dos_error::invalid_handle) << bad;
    EXPECT_EQ(dos_.move_pointer(bad, SeekOrigin::start, 0, position), dos_error::invalid_handle)
        << bad;
    EXPECT_EQ(moved, 0xBEEF) << bad;
    EXPECT_EQ(position, 0xBEEFu) << bad;
    dos_.close(bad);  // harmless
  }
  EXPECT_EQ(bytes_of("PROG.EXE"), counting_bytes(prog_length));
}

TEST_P(HostContract, FarMemoryIsTheWholeRealModeAddressSpaceZeroAtTheStart) {
  // Every segment's window, read through the far copies, is zero at the start.
  std::vector<std::uint8_t> window(0x10000, 0xEE);
  for (const unsigned segment : {0x0000u, 0x1234u, 0xA000u, 0xF000u, 0xFFFFu}) {
    std::fill(window.begin(), window.end(), 0xEE);
    const auto at = static_cast<std::uint16_t>(segment);
    dos_.copy_from_far({at, 0}, window.data(), 0x8000);
    dos_.copy_from_far({at, 0x8000}, window.data() + 0x8000, 0x8000);
    EXPECT_TRUE(std::all_of(window.begin(), window.end(), [](std::uint8_t b) { return b == 0; }))
        << segment;
  }
  // FFFFh:FFFFh, the last byte a segment:offset pair reaches, holds what is put there.
  const std::uint8_t marker = 0xA5;
  std::uint8_t read_back = 0;
  dos_.copy_to_far(&marker, {0xFFFF, 0xFFFF}, 1);
  dos_.copy_from_far({0xFFFF, 0xFFFF}, &read_back, 1);
  EXPECT_EQ(read_back, marker);
  // One memory, addressed by segment x 16 + offset: 1234h:0010h is 1235h:0000h.
  dos_.copy_to_far(&marker, {0x1234, 0x0010}, 1);
  dos_.copy_from_far({0x1235, 0x0000}, &read_back, 1);
  EXPECT_EQ(read_back, marker);
}

}  // namespace

namespace {

// Another program may write the file while a handle holds it (the POSIX host's
// locks are advisory, and a reader that denies nothing lets writers in on
// every host). The cut is the one write that can damage what it wrote, so
// it is refused once the file is not as this host last left it.
TEST_P(HostContract, AZeroByteWriteRefusesAFileAnotherProgramChanged) {
  struct Case {
    const char* what;
    std::size_t length;  // what the other program leaves
  };
  const Case cases[] = {
      {"rewritten shorter", 600},
      {"rewritten at the same length", prog_length},
      {"still being written, longer now", 1400},
  };
  for (const Case& c : cases) {
    const std::uint16_t handle =
        open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_none);
    std::vector<std::uint8_t> theirs(c.length, 0x5A);
    ASSERT_TRUE(host_->rewrite_file("PROG.EXE", theirs)) << c.what << ": nothing keeps it out";
    move(handle, SeekOrigin::start, 700);
    std::uint16_t moved = 0xBEEF;
    EXPECT_EQ(dos_.write(handle, nullptr, 0, moved), dos_error::access_denied) << c.what;
    EXPECT_EQ(moved, 0xBEEF) << c.what;
    dos_.close(handle);
    EXPECT_EQ(bytes_of("PROG.EXE"), theirs) << c.what << ": their file stays as they wrote it";
    host_->put_file("PROG.EXE", counting_bytes(prog_length));
  }
}

TEST_P(HostContract, AZeroByteWriteCutsAfterThisHostsOwnWritesThroughAnyHandle) {
  const std::uint16_t cutter =
      open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_none);
  const std::uint16_t writer =
      open_or_fail("PROG.EXE", open_mode::read_write, open_mode::deny_none);
  const std::uint8_t patch[] = {0xA1, 0xA2};
  std::uint16_t moved = 0;
  move(cutter, SeekOrigin::start, 10);
  ASSERT_EQ(dos_.write(cutter, patch, sizeof patch, moved), 0);
  move(writer, SeekOrigin::end, 0);
  ASSERT_EQ(dos_.write(writer, patch, sizeof patch, moved), 0);
  move(cutter, SeekOrigin::start, 900);
  ASSERT_EQ(dos_.write(cutter, nullptr, 0, moved), 0) << "after a write through another handle";
  move(writer, SeekOrigin::start, 800);
  ASSERT_EQ(dos_.write(writer, nullptr, 0, moved), 0) << "after a cut through another handle";
  dos_.close(cutter);
  dos_.close(writer);
  std::vector<std::uint8_t> expected = counting_bytes(800);
  std::copy(std::begin(patch), std::end(patch), expected.begin() + 10);
  EXPECT_EQ(bytes_of("PROG.EXE"), expected);
}

// A DOS file with the read-only attribute: what the host marks read-only is
// refused to every open that would write it and to a create, whoever runs
// the tool (on POSIX: no write permission bit, refused even for root).
TEST_P(HostContract, AReadOnlyFileIsRefusedToWritersAndKeepsItsBytes) {
  host_->set_read_only("PROG.EXE", true);
  struct Case {
    const char* what;
    unsigned access;
    platform::DosError error;
  };
  const Case cases[] = {
      {"read-only", open_mode::read_only, 0},
      {"write-only", open_mode::write_only, dos_error::access_denied},
      {"read-write", open_mode::read_write, dos_error::access_denied},
  };
  for (const Case& c : cases) {
    for (const unsigned sharing : {open_mode::compatibility, open_mode::deny_write}) {
      std::uint16_t handle = 0xBEEF;
      EXPECT_EQ(open("PROG.EXE", c.access, sharing, handle), c.error) << c.what;
      if (c.error == 0) {
        EXPECT_EQ(read(handle, 2), (std::vector<std::uint8_t>{0, 1})) << c.what;
        dos_.close(handle);
      } else {
        EXPECT_EQ(handle, 0xBEEF) << c.what;
      }
    }
  }
  std::uint16_t handle = 0xBEEF;
  EXPECT_EQ(dos_.create(host_->dos_name("PROG.EXE").c_str(), 0, handle), dos_error::access_denied);
  EXPECT_EQ(handle, 0xBEEF);
  host_->set_read_only("PROG.EXE", false);
  EXPECT_EQ(bytes_of("PROG.EXE"), counting_bytes(prog_length)) << "not emptied by the create";
}

}  // namespace
