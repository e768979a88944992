// The DOS services on a Windows host: files through Windows handles opened
// with the wide API, the console on standard output, keys from the console's
// input records, the command tail from the process's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos_services.h"
#include "platform/emulated/handle_host.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/scoped_handle.h"

namespace platform::windows {

// What a handle holds: the Windows handle and the full path it was opened by.
struct OpenFile {
  ScopedHandle file;
  std::wstring path;
};

class WindowsHost final : public emulated::HandleHost<OpenFile> {
 public:
  // The command tail is made from `command_line` (see command_tail_from).
  explicit WindowsHost(const wchar_t* command_line);

  std::optional<BiosKey> read_key() override;
  KeyStatus key_status() override;
  std::uint16_t mouse_presses(std::uint16_t button) override;
  void console_write(std::string_view bytes) override;
  // Puts the console input mode back, then ExitProcess(0).
  [[noreturn]] void end_program() override;

 private:
  // Opens or creates `name` as CreateFileW with these arguments does.
  DosError open_native(const char* name, DWORD access, DWORD share, DWORD disposition,
                       DWORD attributes, OpenFile& file, std::optional<emulated::FileStamp>& stamp);

  DosError open_file(const char* name, std::uint8_t mode, std::uint16_t slot, OpenFile& file,
                     std::optional<emulated::FileStamp>& stamp) override;
  DosError create_file(const char* name, std::uint16_t attribute, OpenFile& file,
                       std::optional<emulated::FileStamp>& stamp) override;
  DosError read_data(OpenFile& file, std::uint8_t* area, std::uint16_t count,
                     std::uint16_t& moved) override;
  DosError write_data(OpenFile& file, const std::uint8_t* area, std::uint16_t count,
                      std::uint16_t& moved) override;
  DosError cut_here(OpenFile& file) override;
  DosError seek(OpenFile& file, SeekOrigin origin, std::int32_t offset,
                std::int64_t& position) override;
  std::optional<emulated::FileStamp> stamp_of_open_file(const OpenFile& file) override;
  std::optional<emulated::FileStamp> stamp_of_name(const OpenFile& file) override;

  Keyboard keyboard_;
};

}  // namespace platform::windows
