// What tells whether a host file is still the one a handle opened, as this
// host left it: which file it is (device and inode), its length and its
// modification time.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace platform::posix {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t length = 0;
  timespec modified{};

  [[nodiscard]] bool same_file(const FileStamp& other) const {
    return device == other.device && inode == other.inode;
  }
  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.same_file(b) && a.length == b.length && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
  }
};

inline FileStamp stamp_from(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// The stamp of the file open on `fd`; nothing when it cannot be read.
inline std::optional<FileStamp> stamp_of_open_file(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? std::optional(stamp_from(info)) : std::nullopt;
}

// The stamp of the file that `path` leads to now; nothing when there is none.
inline std::optional<FileStamp> stamp_of_path(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? std::optional(stamp_from(info)) : std::nullopt;
}

}  // namespace platform::posix
