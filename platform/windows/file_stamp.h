// What tells whether a Windows file is still the one a handle opened, as this
// host left it: which file it is (volume and file index), its length and its
// last write time.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/windows/scoped_handle.h"

namespace platform::windows {

struct FileStamp {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  DWORD length_high = 0;
  DWORD length_low = 0;
  FILETIME written{};

  [[nodiscard]] bool same_file(const FileStamp& other) const {
    return volume == other.volume && index_high == other.index_high && index_low == other.index_low;
  }
  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.same_file(b) && a.length_high == b.length_high && a.length_low == b.length_low &&
           a.written.dwHighDateTime == b.written.dwHighDateTime &&
           a.written.dwLowDateTime == b.written.dwLowDateTime;
  }
};

inline FileStamp stamp_from(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber, information.nFileIndexHigh,
          information.nFileIndexLow,        information.nFileSizeHigh,
          information.nFileSizeLow,         information.ftLastWriteTime};
}

// The stamp of the open `file`; nothing when it cannot be read.
inline std::optional<FileStamp> stamp_of_open_file(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return ::GetFileInformationByHandle(file, &information) != 0
             ? std::optional(stamp_from(information))
             : std::nullopt;
}

// The stamp of the file that `path` leads to now; nothing when there is none.
// Asks for no access to its data, so no holder's share flags keep it out.
inline std::optional<FileStamp> stamp_of_path(const std::wstring& path) {
  const ScopedHandle named(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return named.is_open() ? stamp_of_open_file(named.get()) : std::nullopt;
}

}  // namespace platform::windows
