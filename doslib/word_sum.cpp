// The 16-bit word sum of the MZ header checksum.
#include <bit>
#include <cstring>

#include "doslib/doslib.h"

namespace {

// The little-endian word at `at`: one plain 16-bit load on a little-endian
// host, so that the loop below vectorises; assembled from its bytes elsewhere.
std::uint16_t little_endian_word(const std::uint8_t* at) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint16_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
  } else {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
  }
}

}  // namespace

void word_sum(const CountedString& buffer, std::uint16_t& sum) {
  const std::size_t words = buffer.length / 2u;
  const std::uint8_t* bytes = buffer.bytes;
  // Whole words added modulo 65536: the carry out of the top bit is dropped.
  std::uint16_t total = sum;
  // Unrolled so that the vector adds of several blocks of 16 bytes overlap.
#pragma GCC unroll 4
  for (std::size_t k = 0; k < words; ++k) {
    total = static_cast<std::uint16_t>(total + little_endian_word(bytes + 2 * k));
  }
  sum = total;
}
