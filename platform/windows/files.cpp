// File handles on Windows: names resolved by Windows itself (case-blind, both
// separators), regular disk files only, the sharing code passed on as share
// flags so that Windows enforces it across processes. Failures become DOS
// error numbers by platform/windows/host_errors.h.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/windows/dos_names.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/long_path.h"
#include "platform/windows/text_encoding.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {
namespace {

// What the layer answers for a name that is there but is no regular file, as
// DOS answers for a directory.
constexpr DosError not_a_regular_file = dos_error::access_denied;

// A name can lead to a named pipe (\\host\pipe\...): the server at its
// other end may learn who opened it, but may not act as that user.
constexpr DWORD pipe_server_may_only_identify = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// The share flags for each sharing code of the mode byte. A code that denies
// writing leaves others FILE_SHARE_READ only, so a second writer (a second
// run of this tool) gets error 32 from Windows itself. Codes past 4 are taken
// as compatibility mode, as the other hosts take them.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE;
DWORD share_flags_for(unsigned sharing) {
  switch (sharing) {
    case open_mode::deny_all:
      return 0;
    case open_mode::deny_write:
      return FILE_SHARE_READ;
    case open_mode::deny_read:
      return FILE_SHARE_WRITE;
    default:  // compatibility, deny-none and the codes past them
      return share_all;
  }
}

// Moves all `count` bytes with `transfer` (ReadFile or WriteFile), one call
// after another. A disk file gives fewer bytes than asked only at its end;
// the loop makes that so whatever the file system does.
template <typename Byte, typename Transfer>
DosError transfer_whole(HANDLE file, Byte* area, std::uint16_t count, Transfer transfer,
                        std::uint16_t& moved) {
  DWORD total = 0;
  while (total < count) {
    DWORD n = 0;
    if (transfer(file, area + total, count - total, &n, nullptr) == 0) {
      return last_dos_error();
    }
    if (n == 0) {
      break;
    }
    total += n;
  }
  moved = static_cast<std::uint16_t>(total);
  return 0;
}

emulated::FileStamp stamp_from(const BY_HANDLE_FILE_INFORMATION& information) {
  const auto wide = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
  const FILETIME& written = information.ftLastWriteTime;
  return {
      .volume = information.dwVolumeSerialNumber,
      .index = wide(information.nFileIndexHigh, information.nFileIndexLow),
      .length =
          static_cast<std::int64_t>(wide(information.nFileSizeHigh, information.nFileSizeLow)),
      .modified = static_cast<std::int64_t>(wide(written.dwHighDateTime, written.dwLowDateTime))};
}

// The stamp of the open `file`; nothing when it cannot be read.
std::optional<emulated::FileStamp> stamp_of_handle(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return ::GetFileInformationByHandle(file, &information) != 0
             ? std::optional(stamp_from(information))
             : std::nullopt;
}

// The stamp of the file that `path` leads to now; nothing when there is none.
// Asks for no access to its data, so no holder's share flags keep it out.
std::optional<emulated::FileStamp> stamp_of_path(const std::wstring& path) {
  const ScopedHandle named(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return named.is_open() ? stamp_of_handle(named.get()) : std::nullopt;
}

bool starts_with(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Gives the full path of `name` as Windows resolves it, or refuses it when it
// names a device: a reserved name (CON, NUL, COM1, ... with or without an
// extension, in any directory) resolves into the device namespace, as does
// anything written with \\.\ or \\?\, which no DOS name holds.
// A full path too long for MAX_PATH is given in its \\?\ form.
DosError full_path_of(const char* name, std::wstring& path) {
  const std::wstring wide = wide_from_utf8(name);
  if (wide.empty()) {
    return dos_error::file_not_found;
  }
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return last_dos_error();
  }
  std::wstring full(size, L'\0');
  size = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) {
    return last_dos_error();
  }
  full.resize(size);
  if (starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\")) {
    return not_a_regular_file;
  }
  path = long_path_form(std::move(full));
  return 0;
}

// A file with the read-only attribute is refused to writers. Windows refuses
// it itself; Wine run by root does not, so the host looks as well.
bool refuses_writing(DWORD attributes, DWORD access) {
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (access & GENERIC_WRITE) != 0;
}

// Looks before opening: opening a device can have effects of its own, and
// creating over a read-only file would empty it.
DosError refuse_by_name(const std::wstring& path, DWORD access) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return 0;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return not_a_regular_file;
  }
  return refuses_writing(attributes, access) ? dos_error::access_denied : DosError{0};
}

// Looks again at what was opened, which the name may not have shown; gives
// what the handle shows in `information`.
DosError refuse_by_handle(HANDLE file, DWORD access, BY_HANDLE_FILE_INFORMATION& information) {
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    return not_a_regular_file;
  }
  if (::GetFileInformationByHandle(file, &information) == 0) {
    return last_dos_error();
  }
  if ((information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return not_a_regular_file;
  }
  return refuses_writing(information.dwFileAttributes, access) ? dos_error::access_denied
                                                               : DosError{0};
}

DosError open_regular(const char* name, DWORD access, DWORD share, DWORD disposition,
                      DWORD attributes, ScopedHandle& file, std::wstring& path,
                      BY_HANDLE_FILE_INFORMATION& information) {
  if (const DosError error = full_path_of(name, path); error != 0) {
    return error;
  }
  if (const DosError error = refuse_by_name(path, access); error != 0) {
    return error;
  }
  ScopedHandle opened(::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                    attributes | pipe_server_may_only_identify, nullptr));
  if (!opened.is_open()) {
    const DosError error = last_dos_error();
    // In a folder that tells letter case apart the plain open finds only the
    // name's own spelling: the name is then found as DOS would find it.
    std::wstring found;
    if (disposition != OPEN_EXISTING ||
        (error != dos_error::file_not_found && error != dos_error::path_not_found) ||
        find_as_dos_would(path, found) != 0 || found == path) {
      return error;
    }
    path = std::move(found);
    if (const DosError refused = refuse_by_name(path, access); refused != 0) {
      return refused;
    }
    opened = ScopedHandle(
        ::CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr));
    if (!opened.is_open()) {
      return last_dos_error();
    }
  }
  // A file this call made or emptied is the opener's, whatever its attributes.
  const DWORD checked_access = disposition == CREATE_ALWAYS ? 0 : access;
  if (const DosError error = refuse_by_handle(opened.get(), checked_access, information);
      error != 0) {
    return error;
  }
  file = std::move(opened);
  return 0;
}

}  // namespace

// The file `name`, opened or created as CreateFileW with these arguments
// does, put into `file` with the stamp it shows.
DosError WindowsHost::open_native(const char* name, DWORD access, DWORD share, DWORD disposition,
                                  DWORD attributes, OpenFile& file,
                                  std::optional<emulated::FileStamp>& stamp) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (const DosError error = open_regular(name, access, share, disposition, attributes, file.file,
                                          file.path, information);
      error != 0) {
    return error;
  }
  stamp = stamp_from(information);
  return 0;
}

DosError WindowsHost::create_file(const char* name, std::uint16_t attribute, OpenFile& file,
                                  std::optional<emulated::FileStamp>& stamp) {
  // The DOS attribute bits (read-only, hidden, system, archive) are Windows' own.
  constexpr DWORD dos_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD attributes = attribute & dos_attributes;
  return open_native(name, GENERIC_READ | GENERIC_WRITE, share_all, CREATE_ALWAYS,
                     attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, file, stamp);
}

DosError WindowsHost::open_file(const char* name, std::uint8_t mode, std::uint16_t /*slot*/,
                                OpenFile& file, std::optional<emulated::FileStamp>& stamp) {
  constexpr DWORD rights_for_access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  return open_native(name, rights_for_access[open_mode::access_of(mode)],
                     share_flags_for(open_mode::sharing_of(mode)), OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, file, stamp);
}

DosError WindowsHost::read_data(OpenFile& file, std::uint8_t* area, std::uint16_t count,
                                std::uint16_t& moved) {
  return transfer_whole(file.file.get(), area, count, ::ReadFile, moved);
}

DosError WindowsHost::write_data(OpenFile& file, const std::uint8_t* area, std::uint16_t count,
                                 std::uint16_t& moved) {
  return transfer_whole(file.file.get(), area, count, ::WriteFile, moved);
}

DosError WindowsHost::cut_here(OpenFile& file) {
  return ::SetEndOfFile(file.file.get()) != 0 ? DosError{0} : last_dos_error();
}

DosError WindowsHost::seek(OpenFile& file, SeekOrigin origin, std::int32_t offset,
                           std::int64_t& position) {
  constexpr DWORD method_for_origin[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER reached{};
  if (::SetFilePointerEx(file.file.get(), distance, &reached,
                         method_for_origin[static_cast<std::uint8_t>(origin)]) == 0) {
    return last_dos_error();
  }
  position = reached.QuadPart;
  return 0;
}

std::optional<emulated::FileStamp> WindowsHost::stamp_of_open_file(const OpenFile& file) {
  return stamp_of_handle(file.file.get());
}

std::optional<emulated::FileStamp> WindowsHost::stamp_of_name(const OpenFile& file) {
  return stamp_of_path(file.path);
}

}  // namespace platform::windows
