// The floor for a whole run on a large file: read the same bytes in 64 KiB
// reads into a page-aligned buffer and add up their words with plain 16-bit
// loads, which the compiler vectorises; nothing else around it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t page_size = 4096;
alignas(page_size) std::uint8_t buffer[65536];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    return 1;
  }
  std::uint16_t sum = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    const auto words = static_cast<std::size_t>(n) / 2;
    // Unrolled as the tool's word sum is.
#pragma GCC unroll 4
    for (std::size_t k = 0; k < words; ++k) {
      std::uint16_t word = 0;
      std::memcpy(&word, buffer + 2 * k, sizeof word);  // the host is little-endian
      sum = static_cast<std::uint16_t>(sum + word);
    }
  }
  ::close(fd);
  std::printf("%04x\n", sum);
  return 0;
}
