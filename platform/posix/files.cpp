// File handles on POSIX: DOS names resolved to host paths, regular files only,
// sharing codes that deny writing honoured with open file description locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/posix/dos_names.h"
#include "platform/posix/posix_host.h"

namespace platform::posix {
namespace {

constexpr std::uint8_t reported_dos_version = 5;
constexpr unsigned access_read_write = 2;
constexpr unsigned sharing_deny_all = 1;
constexpr unsigned sharing_deny_write = 2;
// What the layer answers for a name that is there but is no regular file.
constexpr DosError not_a_regular_file = EINVAL;
// What another holder's deny-write lock looks like to the opener.
constexpr DosError sharing_violation = EACCES;

DosError last_error() { return static_cast<DosError>(errno); }

DosError refuse_unless_regular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) {
    return 0;
  }
  return S_ISDIR(info.st_mode) ? DosError{EISDIR} : not_a_regular_file;
}

// Opens `path` without ever blocking (a FIFO would) and checks, on the open
// descriptor, that it is a regular file.
DosError open_regular(const std::string& path, int flags, mode_t permissions, HostFile& file) {
  struct stat info {};
  // Look before opening: opening a device can have effects of its own.
  if (::stat(path.c_str(), &info) == 0) {
    if (const DosError error = refuse_unless_regular(info); error != 0) {
      return error;
    }
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, permissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return last_error();
  }
  HostFile opened(fd);
  // On a standard descriptor the file would receive what is meant for the
  // console; the host fills closed ones at its start, and this keeps the
  // file off them even so.
  if (fd <= STDERR_FILENO) {
    HostFile moved(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!moved.is_open()) {
      return last_error();
    }
    opened = std::move(moved);
  }
  if (::fstat(opened.fd(), &info) != 0) {
    return last_error();
  }
  if (const DosError error = refuse_unless_regular(info); error != 0) {
    return error;
  }
  file = std::move(opened);
  return 0;
}

// Keeps other openers that deny writing (a second run of this tool) out while
// `file` is open. Plain readers take no lock and are not disturbed.
DosError deny_writing_to_others(const HostFile& file, bool writable) {
  struct flock lock {};
  lock.l_type = writable ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(file.fd(), F_OFD_SETLK, &lock) != 0) {
    return errno == EAGAIN || errno == EACCES ? sharing_violation : last_error();
  }
  return 0;
}

}  // namespace

std::uint8_t PosixHost::dos_version() { return reported_dos_version; }

BufferedFile* PosixHost::file_for(std::uint16_t handle) {
  if (handle < first_file_handle || handle >= handle_count || !files_[handle].is_open()) {
    return nullptr;
  }
  return &files_[handle];
}

DosError PosixHost::adopt(HostFile file, std::uint16_t& handle) {
  for (std::uint16_t slot = first_file_handle; slot < handle_count; ++slot) {
    if (!files_[slot].is_open()) {
      files_[slot] = BufferedFile(std::move(file));
      handle = slot;
      return 0;
    }
  }
  return EMFILE;
}

DosError PosixHost::create(const char* name, std::uint16_t /*attribute*/, std::uint16_t& handle) {
  std::string path;
  if (resolve_dos_name(name, path) != 0) {
    // A new file: its directory is resolved like any name, its own name kept as given.
    const std::string dos_name = name;
    const std::size_t cut = dos_name.find_last_of("\\/");
    if (cut == std::string::npos) {
      path = dos_name;
    } else if (const DosError error = resolve_dos_name(dos_name.substr(0, cut + 1), path);
               error != 0) {
      return error;
    } else {
      if (path.back() != '/') {
        path.push_back('/');
      }
      path.append(dos_name, cut + 1);
    }
  }
  HostFile file;
  constexpr mode_t new_file_permissions = 0666;
  if (const DosError error =
          open_regular(path, O_RDWR | O_CREAT | O_TRUNC, new_file_permissions, file);
      error != 0) {
    return error;
  }
  return adopt(std::move(file), handle);
}

DosError PosixHost::open(const char* name, std::uint8_t mode, std::uint16_t& handle) {
  const unsigned access = mode & 0x03u;
  const unsigned sharing = (mode >> 4) & 0x07u;
  if (access > access_read_write) {
    return EINVAL;  // DOS refuses access code 3 too
  }
  std::string path;
  if (const DosError error = resolve_dos_name(name, path); error != 0) {
    return error;
  }
  constexpr int flags_for_access[] = {O_RDONLY, O_WRONLY, O_RDWR};
  HostFile file;
  if (const DosError error = open_regular(path, flags_for_access[access], 0, file); error != 0) {
    return error;
  }
  if (sharing == sharing_deny_all || sharing == sharing_deny_write) {
    if (const DosError error = deny_writing_to_others(file, access != 0); error != 0) {
      return error;
    }
  }
  return adopt(std::move(file), handle);
}

void PosixHost::close(std::uint16_t handle) {
  if (BufferedFile* file = file_for(handle)) {
    file->close();
  }
}

DosError PosixHost::read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                         std::uint16_t& moved) {
  BufferedFile* file = file_for(handle);
  if (file == nullptr) {
    return EBADF;
  }
  std::size_t total = 0;
  const DosError error = file->read(area, count, total);
  if (error == 0) {
    moved = static_cast<std::uint16_t>(total);
  }
  return error;
}

DosError PosixHost::write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                          std::uint16_t& moved) {
  BufferedFile* file = file_for(handle);
  if (file == nullptr) {
    return EBADF;
  }
  if (count == 0) {
    moved = 0;
    return file->truncate_here();
  }
  std::size_t total = 0;
  const DosError error = file->write(area, count, total);
  if (error == 0) {
    moved = static_cast<std::uint16_t>(total);
  }
  return error;
}

DosError PosixHost::move_pointer(std::uint16_t handle, SeekOrigin origin, std::int32_t offset,
                                 std::uint32_t& new_position) {
  BufferedFile* file = file_for(handle);
  if (file == nullptr) {
    return EBADF;
  }
  constexpr int whence_for_origin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t position = 0;
  if (const DosError error =
          file->seek(offset, whence_for_origin[static_cast<std::uint8_t>(origin)], position);
      error != 0) {
    return error;
  }
  // Positions are 32-bit on the DOS side: a place at 2 GiB or beyond shows as
  // the largest one, never as a wrapped small number.
  constexpr off_t largest = std::numeric_limits<std::int32_t>::max();
  new_position = static_cast<std::uint32_t>(position < largest ? position : largest);
  return 0;
}

}  // namespace platform::posix
