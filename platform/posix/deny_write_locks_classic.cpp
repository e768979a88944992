// Deny-write claims as classic record locks, which belong to the process: the
// claims of this process's handles are kept apart by the table of holders,
// the lock itself keeps other processes out, and it is put back after every
// close, since the close of any descriptor of a file drops it.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/deny_write_locks.h"
#include "platform/posix/host_errors.h"

namespace platform::posix {
namespace {

bool set_lock(int fd, bool writable) {
  struct flock lock {};
  lock.l_type = writable ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLK, &lock) == 0;
}

}  // namespace

DosError DenyWriteLocks::claim(std::uint16_t handle, int fd, bool writable) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return dos_error_from_errno(errno, HostCall::open);
  }
  for (const Holder& holder : holders_) {
    const bool same_file = holder.device == info.st_dev && holder.inode == info.st_ino;
    if (same_file && (writable || holder.writable)) {
      return dos_error::sharing_violation;  // a holder of this process
    }
  }
  // Beside holders of this process, all readers, the process's read lock
  // stays what it is; a writer is alone on its file here.
  if (!set_lock(fd, writable)) {
    return errno == EAGAIN || errno == EACCES ? dos_error::sharing_violation
                                              : dos_error_from_errno(errno, HostCall::open);
  }
  holders_.push_back({handle, fd, writable, info.st_dev, info.st_ino});
  return 0;
}

void DenyWriteLocks::release(std::uint16_t handle) {
  std::erase_if(holders_, [handle](const Holder& holder) { return holder.handle == handle; });
}

// Another process may have taken a lock in the moment between the close and
// this; the claim then holds only among this process's handles.
void DenyWriteLocks::reassert() {
  for (const Holder& holder : holders_) {
    set_lock(holder.fd, holder.writable);
  }
}

}  // namespace platform::posix
