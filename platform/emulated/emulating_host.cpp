// The far services of a host that holds the real-mode address space in one
// array.
#include "platform/emulated/emulating_host.h"

namespace platform::emulated {
namespace {

// `address` moved on by `i` bytes inside its segment's window.
FarAddress far_step(FarAddress address, std::uint16_t i) {
  return {address.segment, static_cast<std::uint16_t>(address.offset + i)};
}

}  // namespace

DosError EmulatingHost::read_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                                 std::uint16_t& moved) {
  return read(handle, &far_byte(area), count, moved);
}

DosError EmulatingHost::write_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                                  std::uint16_t& moved) {
  return write(handle, &far_byte(area), count, moved);
}

void EmulatingHost::copy_from_far(FarAddress from, std::uint8_t* to, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) {
    to[i] = far_byte(far_step(from, i));
  }
}

void EmulatingHost::copy_to_far(const std::uint8_t* from, FarAddress to, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) {
    far_byte(far_step(to, i)) = from[i];
  }
}

}  // namespace platform::emulated
