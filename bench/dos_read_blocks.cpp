// READBLK.EXE, a floor of the DOS benchmark: reads the file its command
// tail names to the end in 512-byte blocks through DOS, and nothing else.
// Ends with status 1 when the file cannot be opened or read.
#include "bench/dos_tail_file.h"

int main() {
  platform::dos::DosHost host;
  std::uint16_t handle = 0;
  if (!open_tail_file(host, handle)) {
    return 1;
  }
  constexpr std::uint16_t block_size = 512;
  static std::uint8_t block[block_size];
  std::uint16_t moved = block_size;
  platform::DosError error = 0;
  while (error == 0 && moved == block_size) {
    error = host.read(handle, block, block_size, moved);
  }
  host.close(handle);
  return error == 0 ? 0 : 1;
}
