// The transfers and moves of a file held in memory (the fake's files): a
// byte vector and a handle's pointer into it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos_services.h"

namespace platform::emulated {

// Reads up to `count` bytes of `bytes` at `pointer` into `area` and moves the
// pointer past them; gives how many: fewer at the end, none past it.
inline std::uint16_t read_memory_file(const std::vector<std::uint8_t>& bytes,
                                      std::uint32_t& pointer, std::uint8_t* area,
                                      std::uint16_t count) {
  const std::size_t left = pointer < bytes.size() ? bytes.size() - pointer : 0;
  const std::size_t n = std::min<std::size_t>(count, left);
  if (n > 0) {
    std::memcpy(area, bytes.data() + pointer, n);
  }
  pointer += static_cast<std::uint32_t>(n);
  return static_cast<std::uint16_t>(n);
}

// Moves `pointer`, in a file of `size` bytes, by `offset` from `origin`; gives
// the place asked for in `target`. Positions are 32-bit, as on DOS: a place
// before the start or past the largest is seek_error and leaves the pointer.
inline DosError move_memory_pointer(std::uint32_t& pointer, std::size_t size, SeekOrigin origin,
                                    std::int32_t offset, std::int64_t& target) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::current) {
    base = pointer;
  } else if (origin == SeekOrigin::end) {
    base = static_cast<std::int64_t>(size);
  }
  target = base + offset;
  if (target < 0 || target > std::int64_t{0x7FFFFFFF}) {
    return dos_error::seek_error;
  }
  pointer = static_cast<std::uint32_t>(target);
  return 0;
}

}  // namespace platform::emulated
