// File leases (Linux), the kernel's share mode: while a handle holds a read
// lease, another program's open for writing, or truncate, waits until the
// lease is let go or the lease-break time passes; a read lease is granted
// only while nobody, this process included, holds the file open for writing
// or mapped writable. A write lease is granted only while no other
// descriptor of the file is open, and makes every other open wait. Each
// needs the file's owner or CAP_LEASE and a file system that grants them.
//
// A lease whose holder is asked to let go is told by a signal, SIGIO unless
// another is set; SIGIO's default ends the process, and the terminal session
// handles it as such. Every lease here is taken with SIGURG set instead,
// whose default is to do nothing: the run never looks for the signal, it
// asks the lease itself (lease_stands) when it matters.
#pragma once

#include <fcntl.h>

namespace platform::posix {

enum class LeaseTaken : unsigned char {
  granted,
  refused,      // a conflicting opener or mapping holds the file now
  unavailable,  // not the owner, or a file system without leases
};

// Takes a lease of `type` (F_RDLCK or F_WRLCK) on `fd`, or changes the one it has.
LeaseTaken take_lease(int fd, int type);
// Whether `fd` still holds a lease of `type` that nobody has asked it to let go.
bool lease_stands(int fd, int type);
// Lets the lease on `fd` go; one that cannot be let go ends with the descriptor.
void let_go_of_lease(int fd);

}  // namespace platform::posix
