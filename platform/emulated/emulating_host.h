// What the hosts that emulate DOS (POSIX, Windows, the web page, the fake)
// give alike, whatever their system: the DOS version they report, the
// command tail their making put together, and far memory as one zeroed
// array that the far services address. Each host adds its files, keys,
// console and end over its own calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_services.h"

namespace platform::emulated {

// 1 MiB plus 64 KiB less 16 bytes: every segment:offset pair lands inside.
inline constexpr std::size_t far_memory_size = 0x10FFF0;

class EmulatingHost : public DosServices {
 public:
  // A version with the sharing codes in the open mode byte (3 or later).
  static constexpr std::uint8_t reported_dos_version = 5;

  std::uint8_t dos_version() override { return reported_dos_version; }

  // The far services over far_memory(): a transfer reads or writes the bytes
  // at the segment:offset address in place.
  DosError read_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                    std::uint16_t& moved) override;
  DosError write_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                     std::uint16_t& moved) override;
  void copy_from_far(FarAddress from, std::uint8_t* to, std::uint16_t count) override;
  void copy_to_far(const std::uint8_t* from, FarAddress to, std::uint16_t count) override;

  // The real-mode address space as one array, far_memory_size bytes, zero
  // at program start. Made on first use: the tool itself makes no far
  // transfers.
  std::span<std::uint8_t> far_memory() {
    if (far_memory_.empty()) {
      far_memory_.assign(far_memory_size, 0);
    }
    return far_memory_;
  }

  std::string command_tail() override { return command_tail_; }

 protected:
  // `command_tail` as DOS stores it, ended by a carriage return.
  explicit EmulatingHost(std::string command_tail) : command_tail_(std::move(command_tail)) {}

  std::string command_tail_;

 private:
  // The byte of far memory at `address`.
  std::uint8_t& far_byte(FarAddress address) {
    return far_memory()[std::size_t{address.segment} * 16 + address.offset];
  }

  std::vector<std::uint8_t> far_memory_;
};

}  // namespace platform::emulated
