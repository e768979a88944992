// File handles on POSIX: DOS names resolved to host paths, regular files only,
// sharing codes that deny writing honoured against every program with file
// leases where the kernel grants one, else among the openers that deny
// writing with advisory locks.
// System failures become DOS error numbers here, by dos_error_from_errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/posix/deny_write_locks.h"
#include "platform/posix/dos_names.h"
#if MZPROBE_HAVE_LEASES
#include "platform/posix/file_lease.h"
#endif
#include "platform/posix/host_errors.h"
#include "platform/posix/posix_host.h"

namespace platform::posix {
namespace {

DosError last_error(HostCall call) { return dos_error_from_errno(errno, call); }

#if MZPROBE_HAVE_LEASES
bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}
#endif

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
  if (::fstat(opened.get(), &info) != 0) {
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

// The change time (st_ctim) counts too: a program can set the modification
// time back (touch -r, cp -p), but not that.
emulated::FileStamp PosixHost::stamp_from(const struct stat& info) const {
  emulated::FileStamp stamp{.volume = static_cast<std::uint64_t>(info.st_dev),
                            .index = static_cast<std::uint64_t>(info.st_ino),
                            .length = static_cast<std::int64_t>(info.st_size),
                            .modified = static_cast<std::int64_t>(info.st_mtim.tv_sec)};
  if (traits_.exact_times) {
    stamp.modified_fraction = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
    stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    stamp.changed_fraction = static_cast<std::uint32_t>(info.st_ctim.tv_nsec);
  }
  return stamp;
}

DosError PosixHost::create_file(const char* name, std::uint16_t /*attribute*/, OpenFile& file,
                                std::optional<emulated::FileStamp>& stamp) {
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
  HostFile opened;
  struct stat info {};
  constexpr mode_t new_file_permissions = 0666;
  DosError error = open_regular(path, O_RDWR | O_CREAT, new_file_permissions, opened, info);
  if (error == 0 && (::ftruncate(opened.get(), 0) != 0 || ::fstat(opened.get(), &info) != 0)) {
    error = last_error(HostCall::write);
  }
  if (error != 0) {
    opened.reset();
    locks_.reassert();  // a descriptor of the file may have been opened and closed
    return error;
  }
  file = {BufferedFile(std::move(opened), traits_.read), std::move(path)};
  stamp = stamp_from(info);
  return 0;
}

DosError PosixHost::open_file(const char* name, std::uint8_t mode, std::uint16_t slot,
                              OpenFile& file, std::optional<emulated::FileStamp>& stamp) {
  std::string path;
  if (const DosError error = resolve_dos_name(name, path); error != 0) {
    return error;
  }
  const unsigned access = open_mode::access_of(mode);
  constexpr int flags_for_access[] = {O_RDONLY, O_WRONLY, O_RDWR};
  const int flags = flags_for_access[access];
  HostFile opened;
  struct stat info {};
#if MZPROBE_HAVE_LEASES
  WriterGuard guard = WriterGuard::locks;
  // A write-only handle keeps to the lock: its user need not be let read the file.
  const DosError error = open_mode::denies_writing(mode) && access == open_mode::read_write
                             ? open_beside_lease(path, flags, slot, opened, info, guard)
                             : open_claimed(path, flags, mode, slot, opened, info);
#else
  const DosError error = open_claimed(path, flags, mode, slot, opened, info);
#endif
  if (error != 0) {
    opened.reset();
    locks_.reassert();  // a descriptor of the file may have been opened and closed
    return error;
  }
  file = {BufferedFile(std::move(opened), traits_.read), std::move(path)};
#if MZPROBE_HAVE_LEASES
  file.guard = guard;
  const bool held_by_locks_alone = guard == WriterGuard::locks;
#else
  const bool held_by_locks_alone = true;
#endif
  // With no lease to tell of another program's writer, the stamps alone
  // cannot show a rewrite of the same length under whole-second times, nor
  // the digests of the bytes examined a change in bytes never examined,
  // which a cut could then take away: a handle that may cut the file keeps
  // a digest of every byte of it as it was at the open.
  if (held_by_locks_alone && access == open_mode::read_write && open_mode::denies_writing(mode)) {
    file.data.note_every_byte();
  }
  stamp = stamp_from(info);
  return 0;
}

DosError PosixHost::open_claimed(const std::string& path, int flags, std::uint8_t mode,
                                 std::uint16_t slot, HostFile& file, struct stat& info) {
  DosError error = open_regular(path, flags, 0, file, info);
  if (error == 0 && open_mode::denies_writing(mode)) {
    error = locks_.claim(slot, file.get(), (flags & O_ACCMODE) != O_RDONLY);
  }
  return error;
}

#if MZPROBE_HAVE_LEASES
// A writer that denies writing holds its file through a read-only descriptor
// under a read lease, since a read lease cannot stand beside a writable
// descriptor, even this process's own: a file that another program holds
// open for writing or mapped writable is refused as DOS refuses it, and
// another program's open for writing, or truncate, waits (or fails, if it
// asks not to wait) and marks the lease as one to let go, which refuses the
// cut. The writable descriptor is opened at the first write (open_writer).
// Where no lease can be had, the writable descriptor and the advisory lock
// alone, as for every other opener.
DosError PosixHost::open_beside_lease(const std::string& path, int flags, std::uint16_t slot,
                                      HostFile& file, struct stat& info, WriterGuard& guard) {
  HostFile reader;
  if (const DosError error = open_regular(path, O_RDONLY, 0, reader, info); error != 0) {
    return error;
  }
  if (const DosError error = refuse_writing_if_read_only(info, flags); error != 0) {
    return error;
  }
  // Before any open for writing, which would break another holder's lease.
  if (const DosError error = locks_.claim_beside_read_lease(slot, reader.get()); error != 0) {
    return error;
  }
  // A file that may not be written is refused at the open, as DOS refuses
  // it, without opening it for writing: that open would break another
  // program's lease (a file server's, say) and refuse the file to a reader.
  // The effective ids are the ones an open would be judged by; a read-only
  // file system or an immutable file is refused here too.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return last_error(HostCall::open);
  }
  if (traits_.grants_leases) {
    switch (take_lease(reader.get(), F_RDLCK)) {
      case LeaseTaken::granted:
        file = std::move(reader);
        guard = WriterGuard::read_lease;
        return 0;
      case LeaseTaken::refused:
        return dos_error::sharing_violation;  // another program writes it
      case LeaseTaken::unavailable:
        break;
    }
  }
  HostFile writer;
  struct stat written {};
  if (const DosError error = open_regular(path, flags, 0, writer, written); error != 0) {
    return error;
  }
  if (!same_file(info, written)) {
    return dos_error::sharing_violation;  // its name was given to another file meanwhile
  }
  reader.reset();  // and its lock with it, before the writer's lock
  if (const DosError error = locks_.claim(slot, writer.get(), true); error != 0) {
    return error;
  }
  file = std::move(writer);
  info = written;
  guard = WriterGuard::locks;
  return 0;
}

// Writes through a handle that denies writing beside a lease. Its first
// write opens the writable descriptor; a cut is made under a write lease,
// granted only while no other descriptor of the file is open, which makes
// every other open wait: the check that the file is as this host left it,
// its examined bytes included, and the cut then see the same file, with no
// other program's writer beside them. An open that came meanwhile has asked
// the lease to let go, and refuses the cut (cut_here).
DosError PosixHost::write_beside_lease(OpenFile& file, std::uint16_t handle,
                                       const std::uint8_t* area, std::uint16_t count,
                                       std::uint16_t& moved) {
  if (file.guard == WriterGuard::read_lease) {
    if (const DosError error = open_writer(file, handle); error != 0) {
      return error;
    }
  } else if (const DosError error = locks_.claim(handle, file.data.descriptor(), true);
             error != 0) {
    return error;  // the lock was lost when the writer took over
  }
  if (count != 0) {
    return HandleHost::write(handle, area, count, moved);
  }
  const int fd = file.data.descriptor();
  if (take_lease(fd, F_WRLCK) != LeaseTaken::granted) {
    return dos_error::access_denied;  // another descriptor is open: maybe a writer's
  }
  const DosError error = HandleHost::write(handle, area, count, moved);
  let_go_of_lease(fd);
  return error;
}

// The writable descriptor takes the place of the read-only one, but only
// while the read lease shows that no other program has opened the file for
// writing since it was taken. The lease is let go first (this open would
// break it); what another program does before the write lease of the cut is
// what the cut's checks look for.
DosError PosixHost::open_writer(OpenFile& file, std::uint16_t handle) {
  const int reader = file.data.descriptor();
  if (!lease_stands(reader, F_RDLCK)) {
    return dos_error::access_denied;
  }
  let_go_of_lease(reader);
  HostFile writer;
  struct stat written {};
  struct stat held {};
  if (open_regular(file.path, O_RDWR, 0, writer, written) != 0 || ::fstat(reader, &held) != 0 ||
      !same_file(held, written)) {
    return dos_error::access_denied;  // its name leads to another file now, or to none
  }
  file.data.replace_descriptor(std::move(writer));  // the reader's lock goes with it
  file.guard = WriterGuard::write_lease_at_cut;
  return locks_.claim(handle, file.data.descriptor(), true);
}

DosError PosixHost::write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                          std::uint16_t& moved) {
  Handles::Entry* entry = nullptr;
  if (files_.for_write(handle, entry) == 0 && entry->file.guard != WriterGuard::locks) {
    return write_beside_lease(entry->file, handle, area, count, moved);
  }
  return HandleHost::write(handle, area, count, moved);
}
#endif

void PosixHost::close(std::uint16_t handle) {
  locks_.release(handle);
  files_.close(handle);
  locks_.reassert();
}

DosError PosixHost::read_data(OpenFile& file, std::uint8_t* area, std::uint16_t count,
                              std::uint16_t& moved) {
  std::size_t total = 0;
  if (const HostError error = file.data.read(area, count, total); error != 0) {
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

// The stamps say nothing of a rewrite of the same length where times are
// whole seconds, or made within one tick of a coarse clock: the bytes read
// from the file are read again and must be the same.
DosError PosixHost::cut_here(OpenFile& file) {
  bool same = false;
  if (const HostError error = file.data.read_bytes_unchanged(same); error != 0) {
    return dos_error_from_errno(error, HostCall::read);
  }
  if (!same) {
    return dos_error::access_denied;
  }
#if MZPROBE_HAVE_LEASES
  // A writer that came during the checks waits for the write lease at most
  // the lease-break time; then the kernel takes the lease and lets it in. A
  // lease being broken reads as what it is to become, so the cut is made
  // only under a lease that nobody has asked to let go.
  if (file.guard == WriterGuard::write_lease_at_cut &&
      !lease_stands(file.data.descriptor(), F_WRLCK)) {
    return dos_error::access_denied;
  }
#endif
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
  struct stat info {};
  return ::fstat(file.data.descriptor(), &info) == 0 ? std::optional(stamp_from(info))
                                                     : std::nullopt;
}

std::optional<emulated::FileStamp> PosixHost::stamp_of_name(const OpenFile& file) {
  struct stat info {};
  return ::stat(file.path.c_str(), &info) == 0 ? std::optional(stamp_from(info)) : std::nullopt;
}

}  // namespace platform::posix
