// The floors' whole passes over a file: 64 KiB reads into a page-aligned
// buffer, the words added with plain 16-bit loads that the compiler vectorises;
// summed in place, or block by block out of a 512-byte buffer that each block
// is copied into first.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

// `sum` plus the words of the `count` bytes at `bytes`, modulo 65536.
inline std::uint16_t add_words(const std::uint8_t* bytes, std::size_t count, std::uint16_t sum) {
  const std::size_t words = count / 2;
  // Unrolled as the tool's word sum is.
#pragma GCC unroll 4
  for (std::size_t k = 0; k < words; ++k) {
    std::uint16_t word = 0;
    std::memcpy(&word, bytes + 2 * k, sizeof word);  // the host is little-endian
    sum = static_cast<std::uint16_t>(sum + word);
  }
  return sum;
}

// The 16-bit sum of the words of what `fd` holds from its offset on. With
// `copy_blocks`, each 512-byte block is first copied into a buffer of its own
// with the C library's memcpy and summed there, as a read of one block at a
// time into a transfer buffer must copy it out of whatever read ahead.
inline std::uint16_t floor_sum_pass(int fd, bool copy_blocks) {
  constexpr std::size_t page_size = 4096;
  constexpr std::size_t block_size = 512;
  alignas(page_size) static std::uint8_t buffer[65536];
  alignas(64) static std::uint8_t block[block_size];
  std::uint16_t sum = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    const auto filled = static_cast<std::size_t>(n);
    if (!copy_blocks) {
      sum = add_words(buffer, filled, sum);
      continue;
    }
    for (std::size_t at = 0; at < filled; at += block_size) {
      // The length is known only at run time, as the tool's reads are.
      const std::size_t length = std::min(block_size, filled - at);
      std::memcpy(block, buffer + at, length);
      sum = add_words(block, length, sum);
    }
  }
  return sum;
}
