// The floor for a whole run on a small file: start, open the file, read its
// first 512 bytes, end. What is left is the cost of starting a process.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    return 1;
  }
  std::uint8_t buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return n == 512 ? 0 : 1;
}
