// The bytes the tests most often hold, apart from the file reads and writes
// so that the DOS test programs, which have no file streams, build it too.
#include <numeric>

#include "tests/file_bytes.h"

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}
