// Deny-write claims as open file description locks: the system keeps every
// open file apart, in this process and in others, and drops a lock with the
// last descriptor of its open file. Nothing is kept here.
#include <fcntl.h>

#include <cerrno>

#include "platform/posix/deny_write_locks.h"
#include "platform/posix/host_errors.h"

namespace platform::posix {

DosError DenyWriteLocks::claim(std::uint16_t /*handle*/, int fd, bool writable) {
  struct flock lock {};
  lock.l_type = writable ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    // Another holder's lock: the opener meets a sharing violation.
    return errno == EAGAIN || errno == EACCES ? dos_error::sharing_violation
                                              : dos_error_from_errno(errno, HostCall::open);
  }
  return 0;
}

void DenyWriteLocks::release(std::uint16_t /*handle*/) {}

void DenyWriteLocks::reassert() {}

}  // namespace platform::posix
