// Little-endian words of the header, as they stand in the transfer buffer.
#pragma once

#include <cstdint>

#include "driver/state.h"

// The unsigned word at `index` of the transfer buffer.
inline std::uint16_t buffer_word(std::size_t index) {
  const std::uint8_t* bytes = state.transfer_buffer.bytes;
  return static_cast<std::uint16_t>(bytes[index] | (bytes[index + 1] << 8));
}

// The same word in two's complement: 8000h and up stand for their value less 65536.
inline std::int16_t buffer_signed_word(std::size_t index) {
  return static_cast<std::int16_t>(buffer_word(index));
}

// Whether the transfer buffer begins with the bytes of `mark`.
template <std::size_t N>
bool buffer_holds(const std::uint8_t (&mark)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (state.transfer_buffer.bytes[i] != mark[i]) {
      return false;
    }
  }
  return true;
}
