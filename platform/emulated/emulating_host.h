// What the hosts that emulate DOS (POSIX, Windows, the web page, the fake)
// give alike, whatever their system: the DOS version they report, the
// command tail their making put together, and far memory as one zeroed
// array. Each host adds its files, keys, console and end over its own calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_services.h"

namespace platform::emulated {

class EmulatingHost : public DosServices {
 public:
  // A version with the sharing codes in the open mode byte (3 or later).
  static constexpr std::uint8_t reported_dos_version = 5;

  std::uint8_t dos_version() override { return reported_dos_version; }

  // Made on first use: the tool itself makes no far transfers.
  std::span<std::uint8_t> far_memory() override {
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
  std::vector<std::uint8_t> far_memory_;
};

}  // namespace platform::emulated
