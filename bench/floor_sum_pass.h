// The floor's whole pass over a file: 64 KiB reads into a page-aligned buffer,
// the words added with plain 16-bit loads that the compiler vectorises.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>

// The 16-bit sum of the words of what `fd` holds from its offset on.
inline std::uint16_t floor_sum_pass(int fd) {
  constexpr std::size_t page_size = 4096;
  alignas(page_size) static std::uint8_t buffer[65536];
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
  return sum;
}
