// What tells whether a host file is still the one a handle opened, as the
// host left it: which file it is, its length and its modification time. Each
// host fills one from its own file information.
#pragma once

#include <cstdint>

namespace platform::emulated {

struct FileStamp {
  std::uint64_t volume = 0;  // the device or volume that holds the file
  std::uint64_t index = 0;   // the file's number on it (an inode)
  std::int64_t length = 0;
  std::int64_t modified = 0;            // the modification time, in the host's units,
  std::uint32_t modified_fraction = 0;  // and what its units leave over

  [[nodiscard]] bool same_file(const FileStamp& other) const {
    return volume == other.volume && index == other.index;
  }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace platform::emulated
