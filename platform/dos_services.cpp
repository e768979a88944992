// The one process-wide instance of the DOS services, and the far services of
// a host that holds the real-mode address space in one array.
#include "platform/dos_services.h"

namespace platform {

namespace {

// The byte of `memory` at `address`.
std::uint8_t& far_byte(std::span<std::uint8_t> memory, FarAddress address) {
  return memory[std::size_t{address.segment} * 16 + address.offset];
}

// `address` moved on by `i` bytes inside its segment's window.
FarAddress far_step(FarAddress address, std::uint16_t i) {
  return {address.segment, static_cast<std::uint16_t>(address.offset + i)};
}

}  // namespace

DosError DosServices::read_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                               std::uint16_t& moved) {
  return read(handle, &far_byte(far_memory(), area), count, moved);
}

DosError DosServices::write_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                                std::uint16_t& moved) {
  return write(handle, &far_byte(far_memory(), area), count, moved);
}

void DosServices::copy_from_far(FarAddress from, std::uint8_t* to, std::uint16_t count) {
  const std::span<std::uint8_t> memory = far_memory();
  for (std::uint16_t i = 0; i < count; ++i) {
    to[i] = far_byte(memory, far_step(from, i));
  }
}

void DosServices::copy_to_far(const std::uint8_t* from, FarAddress to, std::uint16_t count) {
  const std::span<std::uint8_t> memory = far_memory();
  for (std::uint16_t i = 0; i < count; ++i) {
    far_byte(memory, far_step(to, i)) = from[i];
  }
}

DosServices* detail::installed_services = nullptr;

ScopedDosServices::ScopedDosServices(DosServices& services)
    : previous_(detail::installed_services) {
  detail::installed_services = &services;
}

ScopedDosServices::~ScopedDosServices() { detail::installed_services = previous_; }

}  // namespace platform
