// The keyboard buffer and the mouse driver's press counts of a host that
// emulates the BIOS and the mouse driver: keys in the order they came, a count
// per button since it was last reported, and whether any key can still come.
// The host fills it from its own input; the services read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dos_services.h"

namespace platform::emulated {

class KeyBuffer {
 public:
  // The mouse driver's buttons: 0 left, 1 right.
  static constexpr std::uint16_t button_count = 2;

  void add_key(BiosKey key) { keys_.push_back(key); }
  // A press of `button` (0 left, 1 right); the count stops at its largest.
  void add_press(std::uint16_t button) {
    if (button < presses_.size() && presses_[button] < 0xFFFF) {
      ++presses_[button];
    }
  }
  // No key can ever come any more: the keyboard is gone.
  void end() { ended_ = true; }

  [[nodiscard]] bool has_key() const { return next_ < keys_.size(); }
  [[nodiscard]] bool ended() const { return ended_; }

  // The oldest key, removed; nothing when none is waiting.
  std::optional<BiosKey> take_key() {
    if (!has_key()) {
      return std::nullopt;
    }
    const BiosKey key = keys_[next_++];
    if (next_ == keys_.size()) {
      keys_.clear();
      next_ = 0;
    }
    return key;
  }

  // What the BIOS key status finds now.
  [[nodiscard]] KeyStatus status() const {
    if (has_key()) {
      return KeyStatus::waiting;
    }
    return ended_ ? KeyStatus::never : KeyStatus::none;
  }

  // The presses of `button` since it was last reported (0 for a button the
  // mouse driver has not); the count goes back to 0.
  std::uint16_t take_presses(std::uint16_t button) {
    if (button >= presses_.size()) {
      return 0;
    }
    const std::uint16_t count = presses_[button];
    presses_[button] = 0;
    return count;
  }

 private:
  // The keys from keys_[next_] on are waiting. A vector and not a deque,
  // which would make the web page's module a tenth larger.
  std::vector<BiosKey> keys_;
  std::size_t next_ = 0;
  std::array<std::uint16_t, button_count> presses_{};
  bool ended_ = false;
};

}  // namespace platform::emulated
