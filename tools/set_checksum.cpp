// Sets the header checksum of an MZ executable that a DOS build has just
// linked, so that the words of the length its header declares add up to
// FFFFh and the tool, examining the program, says "   Checksum is ok".
//
// Usage: set_checksum FILE
#include <cstdio>
#include <exception>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/mz_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: set_checksum FILE\n", stderr);
    return 2;
  }
  try {
    std::vector<std::uint8_t> bytes = read_bytes(argv[1]);
    if (bytes.size() < 0x40 ||
        declared_pages(bytes).length != static_cast<std::int32_t>(bytes.size())) {
      std::fprintf(stderr, "set_checksum: %s: the header does not declare the file's length\n",
                   argv[1]);
      return 1;
    }
    set_right_checksum(bytes);
    write_bytes(argv[1], bytes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "set_checksum: %s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
