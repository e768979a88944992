// The DOS services on a POSIX host: files through file descriptors, the
// console on standard output, the command tail from the program's arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/emulated/handle_table.h"
#include "platform/posix/buffered_file.h"
#include "platform/posix/deny_write_locks.h"
#include "platform/posix/host_file.h"
#include "platform/posix/keyboard.h"

namespace platform::posix {

class PosixHost final : public DosServices {
 public:
  // The command tail is the arguments after the program's name, joined by
  // single blanks. Puts the null device on any of descriptors 0 to 2 that is
  // closed, before anything else opens one; ignores SIGPIPE and SIGXFSZ, so
  // that a closed output or a file-size limit shows as a failing call.
  // Console output to a terminal has its control bytes shown as "?", but for
  // the line end that ends a write (shown_on_terminal); elsewhere it is
  // written as it stands.
  PosixHost(int argc, const char* const* argv);

  std::uint8_t dos_version() override;
  DosError create(const char* name, std::uint16_t attribute, std::uint16_t& handle) override;
  DosError open(const char* name, std::uint8_t mode, std::uint16_t& handle) override;
  void close(std::uint16_t handle) override;
  DosError read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                std::uint16_t& moved) override;
  DosError write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                 std::uint16_t& moved) override;
  DosError move_pointer(std::uint16_t handle, SeekOrigin origin, std::int32_t offset,
                        std::uint32_t& new_position) override;
  std::optional<BiosKey> read_key() override;
  KeyStatus key_status() override;
  std::uint16_t mouse_presses(std::uint16_t button) override;
  std::span<std::uint8_t> far_memory() override;
  std::string command_tail() override;
  void console_write(std::string_view bytes) override;
  [[noreturn]] void end_program() override;

 private:
  // What a handle holds: the open file and the host path it was opened by.
  struct OpenFile {
    BufferedFile data;
    std::string path;
  };
  using Handles = emulated::HandleTable<OpenFile>;

  // A read with every check of its handle made; `read` comes here for what a
  // read-ahead window does not hold. Kept out of `read`, so that a read the
  // window serves saves no registers for it.
  [[gnu::noinline]] DosError read_checked(std::uint16_t handle, std::uint8_t* area,
                                          std::uint16_t count, std::uint16_t& moved);

  Handles files_;
  DenyWriteLocks locks_;
  std::vector<std::uint8_t> far_memory_;
  std::string command_tail_;
  bool output_is_terminal_ = false;
  Keyboard keyboard_;
};

}  // namespace platform::posix
