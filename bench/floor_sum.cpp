// The floor for a whole run on a large file: read the same bytes in 64 KiB
// reads and add up their words, with nothing else around it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    return 1;
  }
  static std::uint8_t buffer[65536];
  std::uint16_t sum = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    for (ssize_t i = 0; i + 1 < n; i += 2) {
      sum = static_cast<std::uint16_t>(sum + (buffer[i] | (buffer[i + 1] << 8)));
    }
  }
  ::close(fd);
  std::printf("%04x\n", sum);
  return 0;
}
