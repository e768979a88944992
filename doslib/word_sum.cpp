// The 16-bit word sum of the MZ header checksum.
#include "doslib/doslib.h"

void word_sum(const CountedString& buffer, std::uint16_t& sum) {
  if (buffer.length == 0) {
    return;
  }
  const std::size_t words = buffer.length / 2u;
  const std::uint8_t* bytes = buffer.bytes;
  // Whole words added modulo 65536: the carry out of the top bit is dropped.
  std::uint16_t total = sum;
  for (std::size_t k = 0; k < words; ++k) {
    const auto word = static_cast<std::uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    total = static_cast<std::uint16_t>(total + word);
  }
  sum = total;
}
