// The DOS host's cut, where DOS itself would not refuse it: a cut is made
// only while the directory entry of the file's name gives the length the
// cutting handle sees. (Where DOS keeps a length with each open, a report written
// into the file through another handle shows there; DOSBox keeps no such
// lengths, so here the name is made to lead elsewhere.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/interrupts.h"
#include "tests/dos/dos_scratch_host.h"
#include "tests/file_bytes.h"

namespace {

using platform::SeekOrigin;
namespace open_mode = platform::open_mode;

// Function 56h: renames the file `from` to `to`.
platform::DosError rename_file(const std::string& from, const std::string& to) {
  platform::dos::Registers registers;
  registers.dx = platform::dos::near_offset(from.c_str());
  registers.di = platform::dos::near_offset(to.c_str());
  return platform::dos::call_dos(0x56, registers);
}

// Puts CUT.EXE, 1000 counting bytes, and opens it on `handle` as the tool
// opens a file it may cut.
platform::DosError open_file_to_cut(DosScratchHost& scratch, std::uint16_t& handle) {
  scratch.put_file("CUT.EXE", counting_bytes(1000));
  return scratch.services().open(scratch.dos_name("CUT.EXE").c_str(),
                                 open_mode::make(open_mode::read_write, open_mode::deny_write),
                                 handle);
}

// The cut at byte 512 of the file `handle` holds: the pointer moved there,
// then a write of nothing.
platform::DosError cut_at_512(platform::DosServices& dos, std::uint16_t handle) {
  std::uint32_t place = 0;
  dos.move_pointer(handle, SeekOrigin::start, 512, place);
  std::uint16_t moved = 0;
  return dos.write(handle, nullptr, 0, moved);
}

TEST(DosHostCut, IsRefusedWhereTheFilesNameNoLongerLeadsToItsLength) {
  struct Case {
    const char* what;
    std::size_t length_at_the_name;  // 0: nothing there
  };
  const Case cases[] = {
      {"another file of another length", 600},
      {"no file", 0},
  };
  for (const Case& c : cases) {
    DosScratchHost scratch;
    platform::DosServices& dos = scratch.services();
    std::uint16_t handle = 0;
    ASSERT_EQ(open_file_to_cut(scratch, handle), 0);
    ASSERT_EQ(rename_file("CUT.EXE", scratch.dos_name("MOVED.EXE")), 0);
    if (c.length_at_the_name != 0) {
      scratch.put_file("CUT.EXE", counting_bytes(c.length_at_the_name));
    }
    EXPECT_EQ(cut_at_512(dos, handle), platform::dos_error::access_denied) << c.what;
    dos.close(handle);
    EXPECT_TRUE(scratch.file_bytes("MOVED.EXE") == counting_bytes(1000)) << c.what;
  }
}

TEST(DosHostCut, IsMadeWhereTheNameStillLeadsToTheLength) {
  DosScratchHost scratch;
  platform::DosServices& dos = scratch.services();
  std::uint16_t handle = 0;
  ASSERT_EQ(open_file_to_cut(scratch, handle), 0);
  EXPECT_EQ(cut_at_512(dos, handle), 0);
  dos.close(handle);
  EXPECT_TRUE(scratch.file_bytes("CUT.EXE") == counting_bytes(512));
}

}  // namespace
