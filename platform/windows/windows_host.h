// The DOS services on a Windows host: files through Windows handles opened
// with the wide API, the console on standard output, keys from the console's
// input records, the command tail from the process's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/emulated/handle_table.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/scoped_handle.h"

namespace platform::windows {

class WindowsHost final : public DosServices {
 public:
  // The command tail is made from `command_line` (see command_tail_from).
  explicit WindowsHost(const wchar_t* command_line);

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
  // Puts the console input mode back, then ExitProcess(0).
  [[noreturn]] void end_program() override;

 private:
  // What a handle holds: the Windows handle and the full path it was opened by.
  struct OpenFile {
    ScopedHandle file;
    std::wstring path;
  };
  using Handles = emulated::HandleTable<OpenFile>;

  // Opens or creates `name` as CreateFileW with these arguments does, on the
  // lowest free handle, which then carries the open mode byte `mode`.
  DosError open_file(const char* name, DWORD access, DWORD share, DWORD disposition,
                     DWORD attributes, std::uint8_t mode, std::uint16_t& handle);

  Handles files_;
  std::vector<std::uint8_t> far_memory_;
  std::string command_tail_;
  Keyboard keyboard_;
};

}  // namespace platform::windows
