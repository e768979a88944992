// Sharing codes that deny writing, honoured among the openers that give them,
// in this process and in others, with advisory whole-file locks: a deny-write
// writer takes a write lock, a deny-write reader a read lock. Plain readers
// and writers take none and are not disturbed. A writer that holds its file
// beside a read lease, through a descriptor for reading, can take only a
// read lock: the open file description locks then tell it from a reader by
// the bytes it covers (deny_write_locks_ofd.cpp).
//
// Open file description locks (Linux; probed at configure time) belong to each
// open file, so the system keeps handles of one process apart as it keeps
// processes apart. Where the system has none, classic record locks stand in:
// they belong to the process, so the claims of this process's handles are
// kept apart by the table here; and since the close of any descriptor of a
// file drops every lock the process holds on it, the host puts them back
// (reassert) after each close. Leases are taken only where these locks are
// the open file's own (cmake/posix_probes.cmake).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "platform/dos_errors.h"

namespace platform::posix {

class DenyWriteLocks {
 public:
  // Claims deny-write for `handle`, whose file is open on `fd` (for writing
  // when `writable`). sharing_violation when another holder, in this process
  // or another, conflicts: a writer beside any holder, a reader beside a
  // writer. The descriptor stays the handle's until release.
  DosError claim(std::uint16_t handle, int fd, bool writable);
#if MZPROBE_HAVE_LEASES
  // Claims deny-write for a writer `handle` whose file is open on `fd` for
  // reading only, beside a read lease: sharing_violation when any other
  // holder has a claim on the file.
  DosError claim_beside_read_lease(std::uint16_t handle, int fd);
#endif
  // `handle`'s claim ends; call before its descriptor is closed.
  void release(std::uint16_t handle);
  // A descriptor of this process was closed: every claim's lock is put back.
  void reassert();

 private:
  struct Holder {
    std::uint16_t handle;
    int fd;
    bool writable;
    dev_t device;
    ino_t inode;
  };
  std::vector<Holder> holders_;  // used where the locks are the process's
};

}  // namespace platform::posix
