// Writes the files the DOS tests examine, one for each outcome of a run
// (tests/dos/outcomes_test.sh says which), with 8.3 names; or, with
// --largest, only LARGEST.EXE, the largest file a header can declare, with
// its checksum right, for the DOS benchmark.
//
// Usage: make_dos_fixtures DIR [--largest]
#include <cstdio>
#include <filesystem>
#include <string_view>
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

// 32767 whole pages (a page count of 8000h with a last page counts 32767 of
// them) and a last page of 32767 bytes.
Fixture largest() {
  return {"LARGEST.EXE",
          with_right_checksum(
              make_mz({.last_page_bytes = 0x7FFF, .page_count = 0x8000}, 32767u * 512u + 32767u))};
}

}  // namespace

int main(int argc, char** argv) {
  const bool only_largest = argc == 3 && std::string_view(argv[2]) == "--largest";
  if (argc != 2 && !only_largest) {
    std::fputs("usage: make_dos_fixtures DIR [--largest]\n", stderr);
    return 2;
  }
  for (const Fixture& fixture : only_largest ? std::vector<Fixture>{largest()} : fixtures()) {
    write_bytes(std::filesystem::path(argv[1]) / fixture.name, fixture.bytes);
  }
  return 0;
}
