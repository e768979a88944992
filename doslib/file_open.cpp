// Opening, creating and closing files by DOS handle.
#include "doslib/doslib.h"
#include "platform/dos_services.h"

namespace {

constexpr std::uint8_t first_sharing_version = 3;

const char* zero_terminated(const CountedString& name) {
  return reinterpret_cast<const char*>(name.bytes);
}

// Writes the outcome of a create or an open the same way for both.
void report_open(platform::DosError dos_error, std::uint16_t dos_handle, FileHandle& handle,
                 ErrorCode& error) {
  if (dos_error == 0) {
    handle = dos_handle;
    error = 0;
  } else {
    handle = 0;
    error = static_cast<ErrorCode>(dos_error);
  }
}

}  // namespace

void file_open(const CountedString& name, const std::uint16_t& access, const std::uint16_t& sharing,
               FileHandle& handle, ErrorCode& error) {
  platform::DosServices& dos = platform::services();
  // DOS 2 knows no sharing modes: the mode byte carries the sharing code only from DOS 3 on.
  const unsigned sharing_code =
      dos.dos_version() >= first_sharing_version ? sharing : platform::open_mode::compatibility;
  const std::uint8_t mode = platform::open_mode::make(access, sharing_code);
  std::uint16_t dos_handle = 0;
  const platform::DosError dos_error = dos.open(zero_terminated(name), mode, dos_handle);
  report_open(dos_error, dos_handle, handle, error);
}

void file_create(const CountedString& name, const std::uint16_t& attribute, FileHandle& handle,
                 ErrorCode& error) {
  std::uint16_t dos_handle = 0;
  const platform::DosError dos_error =
      platform::services().create(zero_terminated(name), attribute, dos_handle);
  report_open(dos_error, dos_handle, handle, error);
}

void file_close(const FileHandle& handle) { platform::services().close(handle); }
