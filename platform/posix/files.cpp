// File handles on POSIX: DOS names resolved to host paths, regular files only,
// sharing codes that deny writing honoured with open file description locks.
// System failures become DOS error numbers here, by dos_error_from_errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/posix/dos_names.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/posix_host.h"

namespace platform::posix {
namespace {

constexpr std::uint8_t reported_dos_version = 5;

DosError last_error(HostCall call) { return dos_error_from_errno(errno, call); }

// Directories, devices, FIFOs and sockets are refused as DOS refuses a directory.
DosError refuse_unless_regular(const struct stat& info) {
  return S_ISREG(info.st_mode) ? DosError{0} : dos_error::access_denied;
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
    // Another holder's lock: the opener meets a sharing violation.
    return errno == EAGAIN || errno == EACCES ? dos_error::sharing_violation
                                              : last_error(HostCall::open);
  }
  return 0;
}

}  // namespace

std::uint8_t PosixHost::dos_version() { return reported_dos_version; }

PosixHost::OpenFile* PosixHost::file_for(std::uint16_t handle) {
  if (handle < first_file_handle || handle >= handle_limit || !files_[handle].data.is_open()) {
    return nullptr;
  }
  return &files_[handle];
}

std::optional<std::uint16_t> PosixHost::free_handle() const {
  for (std::uint16_t slot = first_file_handle; slot < handle_limit; ++slot) {
    if (!files_[slot].data.is_open()) {
      return slot;
    }
  }
  return std::nullopt;
}

DosError PosixHost::adopt(HostFile file, std::uint8_t mode, std::uint16_t& handle) {
  const std::optional<std::uint16_t> slot = free_handle();
  if (!slot) {
    return dos_error::too_many_open_files;
  }
  files_[*slot] = {BufferedFile(std::move(file)), mode};
  handle = *slot;
  return 0;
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
  if (!free_handle()) {
    return dos_error::too_many_open_files;  // before the file is emptied
  }
  HostFile file;
  constexpr mode_t new_file_permissions = 0666;
  if (const DosError error =
          open_regular(path, O_RDWR | O_CREAT | O_TRUNC, new_file_permissions, file);
      error != 0) {
    return error;
  }
  return adopt(std::move(file), open_mode::make(open_mode::read_write, open_mode::compatibility),
               handle);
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
  constexpr int flags_for_access[] = {O_RDONLY, O_WRONLY, O_RDWR};
  HostFile file;
  if (const DosError error = open_regular(path, flags_for_access[access], 0, file); error != 0) {
    return error;
  }
  if (open_mode::denies_writing(mode)) {
    if (const DosError error = deny_writing_to_others(file, access != open_mode::read_only);
        error != 0) {
      return error;
    }
  }
  return adopt(std::move(file), mode, handle);
}

void PosixHost::close(std::uint16_t handle) {
  if (OpenFile* file = file_for(handle)) {
    file->data.close();
  }
}

DosError PosixHost::read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                         std::uint16_t& moved) {
  // Only a handle open for reading at a known place holds a read-ahead window
  // (reads are refused below before they reach a file, and a refused move
  // gives the window up), so bytes it holds need none of the checks.
  if (handle < handle_limit && files_[handle].data.read_from_window(area, count)) {
    moved = count;
    return 0;
  }
  return read_checked(handle, area, count, moved);
}

DosError PosixHost::read_checked(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                                 std::uint16_t& moved) {
  OpenFile* file = file_for(handle);
  if (file == nullptr) {
    return dos_error::invalid_handle;
  }
  if (open_mode::access_of(file->mode) == open_mode::write_only) {
    return dos_error::access_denied;
  }
  if (file->place_unknown) {
    return dos_error::seek_error;
  }
  std::size_t total = 0;
  if (const HostError error = file->data.read(area, count, total); error != 0) {
    return dos_error_from_errno(error, HostCall::read);
  }
  moved = static_cast<std::uint16_t>(total);
  return 0;
}

DosError PosixHost::write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                          std::uint16_t& moved) {
  OpenFile* file = file_for(handle);
  if (file == nullptr) {
    return dos_error::invalid_handle;
  }
  if (open_mode::access_of(file->mode) == open_mode::read_only) {
    return dos_error::access_denied;
  }
  if (file->place_unknown) {
    return dos_error::seek_error;
  }
  if (count == 0) {
    if (const HostError error = file->data.truncate_here(); error != 0) {
      return dos_error_from_errno(error, HostCall::write);
    }
    moved = 0;
    return 0;
  }
  std::size_t total = 0;
  if (const HostError error = file->data.write(area, count, total); error != 0) {
    return dos_error_from_errno(error, HostCall::write);
  }
  moved = static_cast<std::uint16_t>(total);
  return 0;
}

DosError PosixHost::move_pointer(std::uint16_t handle, SeekOrigin origin, std::int32_t offset,
                                 std::uint32_t& new_position) {
  OpenFile* file = file_for(handle);
  if (file == nullptr) {
    return dos_error::invalid_handle;
  }
  constexpr int whence_for_origin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t position = 0;
  const HostError error =
      file->data.seek(offset, whence_for_origin[static_cast<std::uint8_t>(origin)], position);
  file->place_unknown = error != 0;
  if (error != 0) {
    return dos_error_from_errno(error, HostCall::seek);
  }
  // Positions are 32-bit on the DOS side: a place at 2 GiB or beyond shows as
  // the largest one, never as a wrapped small number.
  constexpr off_t largest = std::numeric_limits<std::int32_t>::max();
  new_position = static_cast<std::uint32_t>(position < largest ? position : largest);
  return 0;
}

}  // namespace platform::posix
