// The file routines against the in-memory host: what each sends DOS, how many
// calls it makes, and which out-arguments it writes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doslib/doslib.h"
#include "platform/fake/fake_dos.h"
#include "tests/file_bytes.h"
#include "tests/library_reads.h"

namespace {

using fake::Service;

class FileRoutines : public ::testing::Test {
 protected:
  FileRoutines() : installed_(dos_) { dos_.add_file("PROG.EXE", counting_bytes(1000)); }

  FileHandle open(const std::string& name = "PROG.EXE") {
    std::string zero_terminated = name + '\0';
    const CountedString counted{static_cast<std::uint16_t>(name.size()),
                                reinterpret_cast<std::uint8_t*>(zero_terminated.data())};
    const std::uint16_t access = 2;
    const std::uint16_t sharing = 2;
    FileHandle handle = 0;
    ErrorCode error = 99;
    file_open(counted, access, sharing, handle, error);
    EXPECT_EQ(error, 0);
    return handle;
  }

  // The DOS calls made by `action`, counted from its start.
  template <typename Action>
  std::vector<fake::Call> calls_of(Action action) {
    const std::size_t before = dos_.calls().size();
    action();
    return {dos_.calls().begin() + static_cast<std::ptrdiff_t>(before), dos_.calls().end()};
  }

  fake::FakeDos dos_;
  platform::ScopedServices installed_;
};

TEST_F(FileRoutines, OpenSendsTheModeByteThatTheDosVersionTakes) {
  struct Case {
    std::uint8_t version;
    std::uint16_t access;
    std::uint16_t sharing;
    std::uint8_t mode;
  };
  const Case cases[] = {
      {5, 2, 2, 0x22},  {3, 2, 2, 0x22}, {2, 2, 2, 0x02}, {2, 0, 0, 0x00},
      {3, 6, 10, 0x22}, {4, 0, 4, 0x40}, {2, 1, 7, 0x01},
  };
  for (const Case& c : cases) {
    dos_.set_dos_version(c.version);
    const std::string name = "PROG.EXE";
    std::string zero_terminated = name + '\0';
    const CountedString counted{0, reinterpret_cast<std::uint8_t*>(zero_terminated.data())};
    FileHandle handle = 0;
    ErrorCode error = 0;
    const auto calls = calls_of([&] { file_open(counted, c.access, c.sharing, handle, error); });
    ASSERT_EQ(calls.size(), 2u) << int{c.version};
    EXPECT_EQ(calls[0].service, Service::dos_version);
    EXPECT_EQ(calls[1].service, Service::open);
    EXPECT_EQ(calls[1].amount, c.mode)
        << "version " << int{c.version} << " access " << c.access << " sharing " << c.sharing;
    EXPECT_EQ(calls[1].name, "PROG.EXE") << "the name ends at its zero byte, whatever its length";
    EXPECT_EQ(error, 0);
    EXPECT_NE(handle, 0);
    file_close(handle);
  }
}

TEST_F(FileRoutines, FailedOpenAndCreateGiveHandleZeroAndTheDosError) {
  std::string missing = std::string("NOFILE.EXE") + '\0';
  const CountedString name{10, reinterpret_cast<std::uint8_t*>(missing.data())};
  const std::uint16_t two = 2;
  FileHandle handle = 77;
  ErrorCode error = 0;
  file_open(name, two, two, handle, error);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(error, platform::dos_error::file_not_found);

  dos_.arm_fault(dos_.calls().size() + 1,
                 {fake::Fault::Kind::error, platform::dos_error::access_denied});
  const std::uint16_t attribute = 0;
  handle = 77;
  file_create(name, attribute, handle, error);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(error, platform::dos_error::access_denied);
}

TEST_F(FileRoutines, CreateSendsTheAttributeInOneCall) {
  std::string existing = std::string("PROG.EXE") + '\0';
  const CountedString name{8, reinterpret_cast<std::uint8_t*>(existing.data())};
  const std::uint16_t attribute = 0x20;
  FileHandle handle = 0;
  ErrorCode error = 99;
  const auto calls = calls_of([&] { file_create(name, attribute, handle, error); });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].service, Service::create);
  EXPECT_EQ(calls[0].amount, 0x20u);
  EXPECT_EQ(error, 0);
  EXPECT_NE(handle, 0);
}

TEST_F(FileRoutines, ZeroByteTransfersCallNothingAndWriteNothing) {
  const FileHandle handle = open();
  std::uint8_t byte = 0;
  std::uint8_t* const address = &byte;
  const TransferBuffer empty{0, &byte};
  const std::uint16_t zero = 0;
  const std::uint16_t segment = 0x1000;
  std::uint16_t moved = 1234;
  ErrorCode error = 55;
  const auto calls = calls_of([&] {
    file_read(handle, empty, moved, error);
    file_write(handle, empty, moved, error);
    file_read_bytes(handle, address, zero, moved, error);
    file_write_bytes(handle, address, zero, moved, error);
    file_read_far(handle, segment, zero, zero, moved, error);
    file_write_far(handle, segment, zero, zero, moved, error);
  });
  EXPECT_EQ(calls.size(), 0u);
  EXPECT_EQ(moved, 1234);
  EXPECT_EQ(error, 55);
  EXPECT_EQ(dos_.file_bytes("PROG.EXE").size(), 1000u) << "a zero-byte write never cuts";
}

TEST_F(FileRoutines, ReadsReportShortTransfersAndDosErrors) {
  const FileHandle handle = open();
  std::vector<std::uint8_t> bytes(512, 0xEE);
  const TransferBuffer buffer{512, bytes.data()};
  std::uint16_t got = 0;
  ErrorCode error = 0;

  const FilePosition near_end = 701;  // 300 bytes left
  file_seek(handle, near_end);
  file_read(handle, buffer, got, error);
  EXPECT_EQ(got, 300);
  EXPECT_EQ(error, -1) << "a short transfer is -1, which no DOS error number is";
  EXPECT_EQ(bytes[0], std::uint8_t{700 % 256});
  EXPECT_EQ(bytes[299], std::uint8_t{999 % 256});
  EXPECT_EQ(bytes[300], 0xEE) << "bytes beyond the ones read keep their contents";
  EXPECT_EQ(bytes[511], 0xEE);
  EXPECT_EQ(dos_.calls().back().amount, 512u) << "the read asks for the whole buffer";

  file_read(handle, buffer, got, error);
  EXPECT_EQ(got, 0) << "at the end of the file";
  EXPECT_EQ(error, short_transfer);

  dos_.arm_fault(dos_.calls().size() + 1,
                 {fake::Fault::Kind::error, platform::dos_error::invalid_handle});
  got = 77;
  file_read(handle, buffer, got, error);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(error, platform::dos_error::invalid_handle);
}

TEST_F(FileRoutines, ByteTransfersMoveTheirCountAtTheAddressInOneCall) {
  const FileHandle handle = open();
  const std::uint8_t data[4] = {9, 8, 7, 6};
  const std::uint8_t* const address = data;
  const std::uint16_t four = 4;
  std::uint16_t written = 0;
  ErrorCode error = 99;
  const auto calls = calls_of([&] { file_write_bytes(handle, address, four, written, error); });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(written, 4);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dos_.file_bytes("PROG.EXE")[3], 6);

  std::uint8_t back[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  std::uint8_t* const into = back;
  const FilePosition first = 1;
  file_seek(handle, first);
  std::uint16_t got = 0;
  error = 99;
  file_read_bytes(handle, into, four, got, error);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 5),
            (std::vector<std::uint8_t>{9, 8, 7, 6, 0xEE}));

  dos_.arm_fault(dos_.calls().size() + 1, {fake::Fault::Kind::short_transfer, 0});
  file_write_bytes(handle, address, four, written, error);
  EXPECT_EQ(written, 2) << "the fake's short write moves half";
  EXPECT_EQ(error, short_transfer);
}

TEST_F(FileRoutines, FarTransfersUseSegmentTimesSixteenPlusOffset) {
  const FileHandle handle = open();
  const std::uint16_t segment = 0x1234;
  const std::uint16_t offset = 0x0010;
  const std::uint16_t count = 8;
  std::uint16_t moved = 0;
  ErrorCode error = 99;
  file_read_far(handle, segment, offset, count, moved, error);
  EXPECT_EQ(error, 0);
  const std::span<std::uint8_t> memory = dos_.far_memory();
  EXPECT_EQ(memory[0x12340 + 0x10 + 7], 7);
  memory[0xFFFF0 + 0xFFFF] = 0xAB;  // the highest address a segment reaches
  const std::uint16_t top = 0xFFFF;
  const std::uint16_t one = 1;
  file_write_far(handle, top, top, one, moved, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dos_.file_bytes("PROG.EXE")[8], 0xAB);
}

TEST_F(FileRoutines, PositioningRoutinesMoveThePointerWithTheirCallCounts) {
  const FileHandle handle = open();
  struct Case {
    const char* what;
    std::function<void()> action;
    std::size_t dos_calls;
    std::uint8_t next;  // byte value at the new position (the file counts 0, 1, 2 ...)
  };
  const std::uint16_t hundred = 100;
  const std::uint16_t three = 3;
  const std::uint16_t one = 1;
  const FilePosition first = 1;
  const FilePosition nine = 9;
  const FilePosition back_ten = -10;
  const FilePosition zero = 0;
  const FilePosition hundred_one = 101;
  const Case cases[] = {
      {"seek to 1", [&] { file_seek(handle, first); }, 1, 0},
      {"seek to 9", [&] { file_seek(handle, nine); }, 1, 8},
      {"record 3 of 100", [&] { file_seek_record(handle, hundred, three); }, 1, 200 % 256},
      {"record 1", [&] { file_seek_record(handle, hundred, one); }, 1, 0},
      {"back 10 from 101",
       [&] {
         file_seek(handle, hundred_one);
         file_seek_relative(handle, back_ten);
       },
       3, 90},
      {"by 0 from 101",
       [&] {
         file_seek(handle, hundred_one);
         file_seek_relative(handle, zero);
       },
       2, 100},
  };
  for (const Case& c : cases) {
    const auto calls = calls_of(c.action);
    EXPECT_EQ(calls.size(), c.dos_calls) << c.what;
    EXPECT_EQ(next_byte(handle), c.next) << c.what;
  }
}

TEST_F(FileRoutines, SeekEndPutsThePointerJustPastTheLastByte) {
  const FileHandle handle = open();
  const auto calls = calls_of([&] { file_seek_end(handle); });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].origin, platform::SeekOrigin::end);
  FilePosition position = 0;
  file_position(handle, position);
  EXPECT_EQ(position, 1001);
  const FilePosition back_one = -1;
  file_seek_relative(handle, back_one);
  EXPECT_EQ(next_byte(handle), 999 % 256) << "the last byte is the one before it";
}

TEST_F(FileRoutines, PositionAndSizeLeaveThePointerWhereItWas) {
  const FileHandle handle = open();
  FilePosition position = 0;
  file_position(handle, position);
  EXPECT_EQ(position, 1) << "right after the open";

  std::vector<std::uint8_t> six(6);
  const TransferBuffer buffer{6, six.data()};
  std::uint16_t got = 0;
  ErrorCode error = 0;
  file_read(handle, buffer, got, error);
  FilePosition length = 0;
  const auto calls = calls_of([&] { file_size(handle, length); });
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(length, 1000);
  EXPECT_EQ(next_byte(handle), 6) << "the next read begins with the 7th byte";

  dos_.add_file("EMPTY", {});
  const FileHandle empty = open("EMPTY");
  file_size(empty, length);
  EXPECT_EQ(length, 0);
}

TEST_F(FileRoutines, ASizeThatCannotBeKnownIsTheLargestAndTheNextReadFails) {
  const FileHandle handle = open();
  // The second of the size's calls, the move to the end, is refused.
  dos_.arm_fault(dos_.calls().size() + 2,
                 {fake::Fault::Kind::error, platform::dos_error::seek_error});
  FilePosition length = 0;
  const auto calls = calls_of([&] { file_size(handle, length); });
  EXPECT_EQ(calls.size(), 2u) << "the pointer is not set back";
  EXPECT_EQ(length, 2147483647) << "no length of 0 to give a verdict on";
  std::vector<std::uint8_t> six(6);
  const TransferBuffer buffer{6, six.data()};
  std::uint16_t got = 0;
  ErrorCode error = 0;
  file_read(handle, buffer, got, error);
  EXPECT_EQ(error, platform::dos_error::seek_error) << "no read from a place nobody asked for";
}

TEST_F(FileRoutines, SetLengthCutsAtTheLengthWithTwoCalls) {
  const FileHandle handle = open();
  const FilePosition cut = 700;
  ErrorCode error = 99;
  const auto calls = calls_of([&] { file_set_length(handle, cut, error); });
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].service, Service::write);
  EXPECT_EQ(calls[1].amount, 0u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dos_.file_bytes("PROG.EXE"), std::vector<std::uint8_t>(counting_bytes(700)));
  FilePosition length = 0;
  file_size(handle, length);
  EXPECT_EQ(length, 700);
  FilePosition position = 0;
  file_position(handle, position);
  EXPECT_EQ(position, 701);

  error = 99;
  file_set_length(handle, cut, error);
  EXPECT_EQ(error, 0) << "its own length leaves the file as it is";
  EXPECT_EQ(dos_.file_bytes("PROG.EXE").size(), 700u);

  const FilePosition none = 0;
  error = 99;
  file_set_length(handle, none, error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(dos_.file_bytes("PROG.EXE").empty()) << "a length of 0 empties the file";
  file_position(handle, position);
  EXPECT_EQ(position, 1);
}

TEST_F(FileRoutines, SetLengthReportsARefusedMoveWithoutWriting) {
  const FileHandle closed = 19;
  const FilePosition cut = 10;
  ErrorCode error = 0;
  const auto calls = calls_of([&] { file_set_length(closed, cut, error); });
  EXPECT_EQ(error, platform::dos_error::invalid_handle);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].service, Service::move_pointer);

  const FileHandle handle = open();
  dos_.arm_fault(dos_.calls().size() + 2,
                 {fake::Fault::Kind::error, platform::dos_error::access_denied});
  file_set_length(handle, cut, error);
  EXPECT_EQ(error, platform::dos_error::access_denied) << "the refused write's number";
  EXPECT_EQ(dos_.file_bytes("PROG.EXE").size(), 1000u);
}

TEST_F(FileRoutines, FarRecordsAreAddressedInsideTheSegmentWindow) {
  const std::span<std::uint8_t> memory = dos_.far_memory();
  for (std::size_t i = 0; i < 0x10000; ++i) {
    memory[0x20000 + i] = static_cast<std::uint8_t>(i * 7);
  }
  const std::uint16_t segment = 0x2000;
  const std::uint16_t offset = 0x0010;
  std::vector<std::uint8_t> bytes(100, 0);
  const TransferBuffer buffer{100, bytes.data()};
  struct Case {
    std::uint16_t record;
    std::uint32_t first;  // window offset of the record's first byte
  };
  const Case cases[] = {{1, 0x10}, {3, 0x10 + 200}, {656, (0x10 + 655 * 100) % 0x10000}};
  for (const Case& c : cases) {
    const auto calls = calls_of([&] { far_get_record(segment, offset, c.record, buffer); });
    EXPECT_EQ(calls.size(), 0u) << "no DOS call";
    for (std::uint32_t i = 0; i < 100; ++i) {
      const auto expected = static_cast<std::uint8_t>(((c.first + i) % 0x10000) * 7);
      ASSERT_EQ(bytes[i], expected) << "record " << c.record << " byte " << i;
    }
  }

  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0x5A});
  const std::uint16_t two = 2;
  far_put_record(segment, offset, two, buffer);
  EXPECT_EQ(memory[0x20000 + 0x10 + 100], 0x5A);
  EXPECT_EQ(memory[0x20000 + 0x10 + 199], 0x5A);
  EXPECT_NE(memory[0x20000 + 0x10 + 200], 0x5A);

  const TransferBuffer empty{0, bytes.data()};
  const std::uint8_t before = memory[0x20010];
  far_put_record(segment, offset, two, empty);
  EXPECT_EQ(memory[0x20010], before);
}

// A guard byte on each side of the buffer and of the record: a copy moves the
// record's bytes and not one more, in either direction.
TEST_F(FileRoutines, FarRecordCopiesTouchNoByteBesideTheRecord) {
  constexpr std::uint8_t guard = 0xC3;
  const std::span<std::uint8_t> memory = dos_.far_memory();
  const std::uint16_t segment = 0x3000;
  const std::uint16_t offset = 0x0100;
  const std::uint16_t two = 2;
  for (const std::uint16_t length : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{100}}) {
    const std::size_t record = 0x30000 + 0x100 + length;  // record 2's first byte
    for (std::size_t i = 0; i < 0x1000; ++i) {
      memory[0x30000 + i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    std::vector<std::uint8_t> bytes(length + std::size_t{2}, guard);
    const TransferBuffer buffer{length, bytes.data() + 1};
    far_get_record(segment, offset, two, buffer);
    EXPECT_EQ(bytes.front(), guard) << length;
    EXPECT_EQ(bytes.back(), guard) << length << ": nothing is written past the buffer";
    for (std::uint16_t i = 0; i < length; ++i) {
      ASSERT_EQ(bytes[i + std::size_t{1}], memory[record + i]) << length << " byte " << i;
    }

    std::fill(bytes.begin() + 1, bytes.end() - 1, std::uint8_t{0x5A});
    const std::uint8_t before = memory[record - 1];
    const std::uint8_t after = memory[record + length];
    far_put_record(segment, offset, two, buffer);
    EXPECT_EQ(memory[record - 1], before) << length;
    EXPECT_EQ(memory[record + length], after) << length << ": nothing is written past the record";
    for (std::uint16_t i = 0; i < length; ++i) {
      ASSERT_EQ(memory[record + i], 0x5A) << length << " byte " << i;
    }
  }
}

}  // namespace
