// The floor for a whole run on a large file: read the same bytes in 64 KiB
// reads into a page-aligned buffer and add up their words; nothing else
// around it. Built as floor_copy (FLOOR_COPIES_BLOCKS), it also copies each
// 512-byte block into a buffer of its own before adding it up, as the tool's
// one read call per block brings the block into the transfer buffer.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "bench/floor_sum_pass.h"

#ifdef FLOOR_COPIES_BLOCKS
constexpr bool copies_blocks = true;
#else
constexpr bool copies_blocks = false;
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    return 1;
  }
  const std::uint16_t sum = floor_sum_pass(fd, copies_blocks);
  ::close(fd);
  std::printf("%04x\n", sum);
  return 0;
}
