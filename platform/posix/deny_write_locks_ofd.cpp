// Deny-write claims as open file description locks: the system keeps every
// open file apart, in this process and in others, and drops a lock with the
// last descriptor of its open file. Nothing is kept here.
//
// A writer that holds its file through a read-only descriptor beside a read
// lease (file_lease.h) can take only a read lock, which a deny-write reader's
// read lock would not conflict with. So a writer's lock covers the whole file
// and a deny-write reader's stops short of its last possible byte, the
// writer's mark: a reader asks whether anyone holds that byte, a writer
// beside a lease whether anyone holds any. The question and the lock are two
// calls, so two openers at the same instant may both be let in; the lease
// then refuses the cut to each, since either one's open for writing breaks
// the other's lease.
#include <fcntl.h>

#include <cerrno>
#include <limits>

#include "platform/posix/deny_write_locks.h"
#include "platform/posix/host_errors.h"

namespace platform::posix {
namespace {

constexpr off_t writer_mark = std::numeric_limits<off_t>::max();

struct flock span(short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;  // 0: to the end, however long the file grows
  return lock;
}

// Another holder's lock: the opener meets a sharing violation.
DosError set_lock(int fd, struct flock lock) {
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    return errno == EAGAIN || errno == EACCES ? dos_error::sharing_violation
                                              : dos_error_from_errno(errno, HostCall::open);
  }
  return 0;
}

// sharing_violation when another open file holds a lock on a byte of `lock`.
DosError refuse_if_held(int fd, struct flock lock) {
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    return dos_error_from_errno(errno, HostCall::open);
  }
  return lock.l_type == F_UNLCK ? DosError{0} : dos_error::sharing_violation;
}

}  // namespace

DosError DenyWriteLocks::claim(std::uint16_t /*handle*/, int fd, bool writable) {
  if (writable) {
    return set_lock(fd, span(F_WRLCK, 0, 0));
  }
  if (const DosError error = refuse_if_held(fd, span(F_WRLCK, writer_mark, 1)); error != 0) {
    return error;
  }
  return set_lock(fd, span(F_RDLCK, 0, writer_mark));
}

#if MZPROBE_HAVE_LEASES
DosError DenyWriteLocks::claim_beside_read_lease(std::uint16_t /*handle*/, int fd) {
  if (const DosError error = refuse_if_held(fd, span(F_WRLCK, 0, 0)); error != 0) {
    return error;
  }
  return set_lock(fd, span(F_RDLCK, 0, 0));
}
#endif

void DenyWriteLocks::release(std::uint16_t /*handle*/) {}

void DenyWriteLocks::reassert() {}

}  // namespace platform::posix
