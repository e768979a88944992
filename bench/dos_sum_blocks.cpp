// SUMBLK.EXE, the floor of the DOS benchmark: reads the file its command
// tail names to the end in 512-byte blocks through DOS and adds up every
// word of it in the tightest loop (bench/dos_sum_loop.S), then writes the
// sum as four hexadecimal digits and CR LF. Ends with status 1 when the file
// cannot be opened or read.
#include "bench/dos_tail_file.h"

extern "C" std::int32_t sum_blocks(std::uint16_t handle, std::uint8_t* block);

int main() {
  platform::dos::DosHost host;
  std::uint16_t handle = 0;
  if (!open_tail_file(host, handle)) {
    return 1;
  }
  static std::uint8_t block[512];
  const std::int32_t sum = sum_blocks(handle, block);
  host.close(handle);
  if (sum < 0) {
    return 1;
  }
  constexpr char digits[] = "0123456789ABCDEF";
  const auto value = static_cast<std::uint16_t>(sum);
  const char line[] = {digits[value >> 12],
                       digits[(value >> 8) & 15u],
                       digits[(value >> 4) & 15u],
                       digits[value & 15u],
                       '\r',
                       '\n'};
  host.console_write({line, sizeof line});
  return 0;
}
