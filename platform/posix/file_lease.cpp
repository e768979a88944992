// Leases through fcntl, each with a signal that cannot end the run.
#include "platform/posix/file_lease.h"

#include <cerrno>
#include <csignal>

namespace platform::posix {

LeaseTaken take_lease(int fd, int type) {
  // Without a harmless signal set no lease is taken: the default one would
  // end the run at the first writer's open.
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0) {
    return LeaseTaken::unavailable;
  }
  if (::fcntl(fd, F_SETLEASE, type) == 0) {
    return LeaseTaken::granted;
  }
  return errno == EAGAIN ? LeaseTaken::refused : LeaseTaken::unavailable;
}

// A lease that is being broken reads as the type it is to become, so a read
// lease asked to let go reads F_UNLCK, and so does one already gone.
bool lease_stands(int fd, int type) { return ::fcntl(fd, F_GETLEASE) == type; }

void let_go_of_lease(int fd) { static_cast<void>(::fcntl(fd, F_SETLEASE, F_UNLCK)); }

}  // namespace platform::posix
