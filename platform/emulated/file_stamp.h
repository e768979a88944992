// What tells whether a host file is still the one a handle opened, as the
// host left it: which file it is, its length and its modification and change
// times. Each host fills one from its own file information.
#pragma once

#include <cstdint>

namespace platform::emulated {

struct FileStamp {
  std::uint64_t volume = 0;  // the device or volume that holds the file
  std::uint64_t index = 0;   // the file's number on it (an inode)
  std::int64_t length = 0;
  std::int64_t modified = 0;            // the modification time, in the host's units,
  std::uint32_t modified_fraction = 0;  // and what its units leave over
  // Where the host has one: the time of the file's last change of any kind,
  // which, unlike the modification time, no program can set back.
  std::int64_t changed = 0;
  std::uint32_t changed_fraction = 0;

  [[nodiscard]] bool same_file(const FileStamp& other) const {
    return volume == other.volume && index == other.index;
  }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace platform::emulated
