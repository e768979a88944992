// The whole tool run in-process over the files of a real host (or the fake):
// the file services are the host's own, while the command tail, the keys and
// the console are scripted here, and the end of the program unwinds back to
// the test. So a test can do to the host's files what another program would,
// while the question waits.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/dos_services.h"

class RunOverHost final : public platform::DosServices {
 public:
  explicit RunOverHost(platform::DosServices& host) : host_(host) {}

  // Runs the tool on the command tail `tail` (without its carriage return),
  // answering the question with `key`; gives the console bytes.
  std::string run(const std::string& tail, platform::BiosKey key);
  // Runs `act` when the key is read, before it is given.
  void while_waiting_for_the_key(std::function<void()> act) { key_wait_act_ = std::move(act); }
  // From the key on, every move to the end of a file is refused, as a host
  // refuses it when the length cannot be read.
  void refuse_moves_to_the_end_after_the_key() { refuse_moves_to_the_end_ = true; }

  std::uint8_t dos_version() override { return host_.dos_version(); }
  platform::DosError create(const char* name, std::uint16_t attribute,
                            std::uint16_t& handle) override {
    return host_.create(name, attribute, handle);
  }
  platform::DosError open(const char* name, std::uint8_t mode, std::uint16_t& handle) override {
    return host_.open(name, mode, handle);
  }
  void close(std::uint16_t handle) override { host_.close(handle); }
  platform::DosError read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                          std::uint16_t& moved) override {
    return host_.read(handle, area, count, moved);
  }
  platform::DosError write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                           std::uint16_t& moved) override {
    return host_.write(handle, area, count, moved);
  }
  platform::DosError move_pointer(std::uint16_t handle, platform::SeekOrigin origin,
                                  std::int32_t offset, std::uint32_t& new_position) override;
  std::optional<platform::BiosKey> read_key() override;
  platform::KeyStatus key_status() override;
  std::uint16_t mouse_presses(std::uint16_t /*button*/) override { return 0; }
  platform::DosError read_far(std::uint16_t handle, platform::FarAddress area, std::uint16_t count,
                              std::uint16_t& moved) override {
    return host_.read_far(handle, area, count, moved);
  }
  platform::DosError write_far(std::uint16_t handle, platform::FarAddress area, std::uint16_t count,
                               std::uint16_t& moved) override {
    return host_.write_far(handle, area, count, moved);
  }
  void copy_from_far(platform::FarAddress from, std::uint8_t* to, std::uint16_t count) override {
    host_.copy_from_far(from, to, count);
  }
  void copy_to_far(const std::uint8_t* from, platform::FarAddress to,
                   std::uint16_t count) override {
    host_.copy_to_far(from, to, count);
  }
  std::string command_tail() override { return tail_ + '\r'; }
  void console_write(std::string_view bytes) override { console_.append(bytes); }
  [[noreturn]] void end_program() override;

 private:
  platform::DosServices& host_;
  std::string tail_;
  std::string console_;
  std::optional<platform::BiosKey> key_;
  std::function<void()> key_wait_act_;
  bool refuse_moves_to_the_end_ = false;
  bool key_read_ = false;
};
