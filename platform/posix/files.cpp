// File handles on POSIX: DOS names resolved to host paths, regular files only,
// sharing codes that deny writing honoured with advisory locks.
// System failures become DOS error numbers here, by dos_error_from_errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/posix/deny_write_locks.h"
#include "platform/posix/dos_names.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/posix_host.h"

namespace platform::posix {
namespace {

DosError last_error(HostCall call) { return dos_error_from_errno(errno, call); }

// The change time (st_ctim) counts too: a program can set the modification
// time back (touch -r, cp -p), but not that.
emulated::FileStamp stamp_from(const struct stat& info) {
  return {.volume = static_cast<std::uint64_t>(info.st_dev),
          .index = static_cast<std::uint64_t>(info.st_ino),
          .length = static_cast<std::int64_t>(info.st_size),
          .modified = static_cast<std::int64_t>(info.st_mtim.tv_sec),
          .modified_fraction = static_cast<std::uint32_t>(info.st_mtim.tv_nsec),
          .changed = static_cast<std::int64_t>(info.st_ctim.tv_sec),
          .changed_fraction = static_cast<std::uint32_t>(info.st_ctim.tv_nsec)};
}

// The stamp of the file open on `fd`; nothing when it cannot be read.
std::optional<emulated::FileStamp> stamp_of_descriptor(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? std::optional(stamp_from(info)) : std::nullopt;
}

// The stamp of the file that `path` leads to now; nothing when there is none.
std::optional<emulated::FileStamp> stamp_of_path(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? std::optional(stamp_from(info)) : std::nullopt;
}

// Directories, devices, FIFOs and sockets are refused as DOS refuses a directory.
DosError refuse_unless_regular(const struct stat& info) {
  return S_ISREG(info.st_mode) ? DosError{0} : dos_error::access_denied;
}

// A regular file with no write permission bit is read-only, as a DOS file
// with the read-only attribute: refused to writers even when the system
// would let them in (root may write any file).
DosError refuse_writing_if_read_only(const struct stat& info, int flags) {
  constexpr mode_t any_write_bit = S_IWUSR | S_IWGRP | S_IWOTH;
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  return writes && (info.st_mode & any_write_bit) == 0 ? dos_error::access_denied : DosError{0};
}

// Opens `path` without ever blocking (a FIFO would) and checks, on the open
// descriptor, that it is a regular file that may be written if `flags` ask
// for writing; `info` is what the open descriptor shows. Truncation is left
// to the caller, after these checks.
DosError open_regular(const std::string& path, int flags, mode_t permissions, HostFile& file,
                      struct stat& info) {
  // Look before opening: opening a device can have effects of its own.
  const bool existed = ::stat(path.c_str(), &info) == 0;
  if (existed) {
    if (const DosError error = refuse_unless_regular(info); error != 0) {
      return error;
    }
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, permissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return last_error(HostCall::open);
  }
  HostFile opened(fd);
  // On a standard descriptor the file would receive what is meant for the
  // console; the host fills closed ones at its start, and this keeps the
  // file off them even so.
  if (fd <= STDERR_FILENO) {
    HostFile moved(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!moved.is_open()) {
      return last_error(HostCall::open);
    }
    opened = std::move(moved);
  }
  if (::fstat(opened.fd(), &info) != 0) {
    return last_error(HostCall::open);
  }
  if (const DosError error = refuse_unless_regular(info); error != 0) {
    return error;
  }
  // A file that this open made is the opener's, whatever its permissions.
  if ((flags & O_CREAT) == 0 || existed) {
    if (const DosError error = refuse_writing_if_read_only(info, flags); error != 0) {
      return error;
    }
  }
  file = std::move(opened);
  return 0;
}

}  // namespace

DosError PosixHost::create(const char* name, std::uint16_t /*attribute*/, std::uint16_t& handle) {
  std::string path;
  if (const DosError error = resolve_dos_name(name, path); error == dos_error::file_not_found) {
    // A new file: its directory is resolved like any name, its own name kept as given.
    const std::string dos_name = name;
    const std::size_t cut = dos_name.find_last_of("\\/");
    if (cut == std::string::npos) {
      path = dos_name;
    } else if (const DosError directory_error = resolve_dos_name(dos_name.substr(0, cut + 1), path);
               directory_error != 0) {
      return directory_error;
    } else {
      if (path.back() != '/') {
        path.push_back('/');
      }
      path.append(dos_name, cut + 1);
    }
  } else if (error != 0) {
    return error;  // an ambiguous name makes no third file
  }
  if (!files_.free_handle()) {
    return dos_error::too_many_open_files;  // before the file is emptied
  }
  HostFile file;
  struct stat info {};
  constexpr mode_t new_file_permissions = 0666;
  DosError error = open_regular(path, O_RDWR | O_CREAT, new_file_permissions, file, info);
  if (error == 0 && (::ftruncate(file.fd(), 0) != 0 || ::fstat(file.fd(), &info) != 0)) {
    error = last_error(HostCall::write);
  }
  if (error != 0) {
    file.reset();
    locks_.reassert();  // a descriptor of the file may have been opened and closed
    return error;
  }
  handle = files_.adopt({BufferedFile(std::move(file)), std::move(path)},
                        open_mode::make(open_mode::read_write, open_mode::compatibility),
                        stamp_from(info));
  return 0;
}

DosError PosixHost::open(const char* name, std::uint8_t mode, std::uint16_t& handle) {
  const unsigned access = open_mode::access_of(mode);
  if (access > open_mode::highest_access) {
    return dos_error::invalid_access_code;
  }
  std::string path;
  if (const DosError error = resolve_dos_name(name, path); error != 0) {
    return error;
  }
  if (!files_.free_handle()) {
    return dos_error::too_many_open_files;
  }
  constexpr int flags_for_access[] = {O_RDONLY, O_WRONLY, O_RDWR};
  HostFile file;
  struct stat info {};
  DosError error = open_regular(path, flags_for_access[access], 0, file, info);
  const std::uint16_t slot = *files_.free_handle();
  if (error == 0 && open_mode::denies_writing(mode)) {
    error = locks_.claim(slot, file.fd(), access != open_mode::read_only);
  }
  if (error != 0) {
    file.reset();
    locks_.reassert();  // a descriptor of the file may have been opened and closed
    return error;
  }
  handle = files_.adopt({BufferedFile(std::move(file)), std::move(path)}, mode, stamp_from(info));
  return 0;
}

void PosixHost::close(std::uint16_t handle) {
  locks_.release(handle);
  files_.close(handle);
  locks_.reassert();
}

DosError PosixHost::read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                         std::uint16_t& moved) {
  // Only a handle open for reading at a known place holds a read-ahead window
  // (reads are refused below before they reach a file, and a refused move
  // gives the window up), so bytes it holds need none of the checks.
  if (Handles::Entry* entry = files_.find(handle);
      entry != nullptr && entry->file.data.read_from_window(area, count)) {
    moved = count;
    return 0;
  }
  return read_checked(handle, area, count, moved);
}

DosError PosixHost::read_checked(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                                 std::uint16_t& moved) {
  Handles::Entry* entry = nullptr;
  if (const DosError error = files_.for_read(handle, entry); error != 0) {
    return error;
  }
  std::size_t total = 0;
  if (const HostError error = entry->file.data.read(area, count, total); error != 0) {
    return dos_error_from_errno(error, HostCall::read);
  }
  moved = static_cast<std::uint16_t>(total);
  return 0;
}

DosError PosixHost::write_data(OpenFile& file, const std::uint8_t* area, std::uint16_t count,
                               std::uint16_t& moved) {
  std::size_t total = 0;
  if (const HostError error = file.data.write(area, count, total); error != 0) {
    return dos_error_from_errno(error, HostCall::write);
  }
  moved = static_cast<std::uint16_t>(total);
  return 0;
}

DosError PosixHost::cut_here(OpenFile& file) {
  return dos_error_from_errno(file.data.truncate_here(), HostCall::write);
}

DosError PosixHost::seek(OpenFile& file, SeekOrigin origin, std::int32_t offset,
                         std::int64_t& position) {
  constexpr int whence_for_origin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t reached = 0;
  const HostError error =
      file.data.seek(offset, whence_for_origin[static_cast<std::uint8_t>(origin)], reached);
  position = reached;
  return dos_error_from_errno(error, HostCall::seek);
}

std::optional<emulated::FileStamp> PosixHost::stamp_of_open_file(const OpenFile& file) {
  return stamp_of_descriptor(file.data.descriptor());
}

std::optional<emulated::FileStamp> PosixHost::stamp_of_name(const OpenFile& file) {
  return stamp_of_path(file.path);
}

}  // namespace platform::posix
