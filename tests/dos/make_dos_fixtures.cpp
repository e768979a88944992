// Writes the files the DOS tests examine, one for each outcome of a run
// (tests/dos/outcomes_test.sh says which), with 8.3 names.
//
// Usage: make_dos_fixtures DIR
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/mz_fixture.h"

namespace {

struct Fixture {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

std::vector<Fixture> fixtures() {
  return {
      {"TOOSMALL.EXE", make_mz({}, 100)},
      {"BADSIG.EXE", with_bytes(make_mz({}, 512), 0, {'Z', 'M'})},
      {"PACKED.EXE", with_packer_code(make_mz({.page_count = 2}, 1024), 512)},
      {"WINDOWS.EXE",
       with_bytes(make_mz({.page_count = 2, .new_header_offset = 0x80}, 1024), 0x80, {'N', 'E'})},
      {"TRUNC.EXE", make_mz({.last_page_bytes = 100, .page_count = 4}, 1124)},
      {"VALID.EXE", with_right_checksum(make_mz({.last_page_bytes = 100, .page_count = 2}, 612))},
      {"BADSUM.EXE", with_bytes(with_right_checksum(make_mz({.page_count = 2}, 1024)), 700, {0})},
      {"LONGER.EXE", with_right_checksum(make_mz({.page_count = 1}, 600))},
      {"ODDLAST.EXE",
       with_right_checksum(make_mz({.last_page_bytes = 301, .page_count = 2}, 1000))},
      {"NEGPAGES.EXE", make_mz({.last_page_bytes = 100, .page_count = 0}, 600)},
      {"LONGBAD.EXE", with_bytes(with_right_checksum(make_mz({.page_count = 1}, 600)), 100, {0})},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_dos_fixtures DIR\n", stderr);
    return 2;
  }
  for (const Fixture& fixture : fixtures()) {
    write_bytes(std::filesystem::path(argv[1]) / fixture.name, fixture.bytes);
  }
  return 0;
}
