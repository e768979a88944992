// POSIX error numbers turned into DOS error numbers, for each kind of call:
// an I/O error is a read fault in a read, a write fault in a write.
#include "platform/posix/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform::posix {
namespace {

TEST(PosixHostErrors, BecomeTheDosNumberOfTheirMeaningInEachCall) {
  struct Case {
    HostError host;
    DosError open;
    DosError read;
    DosError write;
    DosError seek;
  };
  namespace e = dos_error;
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {ENOENT, e::file_not_found, e::file_not_found, e::file_not_found, e::file_not_found},
      {ENOTDIR, e::path_not_found, e::path_not_found, e::path_not_found, e::path_not_found},
      {ENAMETOOLONG, e::path_not_found, e::path_not_found, e::path_not_found, e::path_not_found},
      {ELOOP, e::path_not_found, e::path_not_found, e::path_not_found, e::path_not_found},
      {EMFILE, e::too_many_open_files, e::too_many_open_files, e::too_many_open_files,
       e::too_many_open_files},
      {ENFILE, e::too_many_open_files, e::too_many_open_files, e::too_many_open_files,
       e::too_many_open_files},
      {EACCES, e::access_denied, e::access_denied, e::access_denied, e::access_denied},
      {EPERM, e::access_denied, e::access_denied, e::access_denied, e::access_denied},
      {EROFS, e::access_denied, e::access_denied, e::access_denied, e::access_denied},
      {EISDIR, e::access_denied, e::access_denied, e::access_denied, e::access_denied},
      {ETXTBSY, e::access_denied, e::access_denied, e::access_denied, e::access_denied},
      {EBADF, e::invalid_handle, e::invalid_handle, e::invalid_handle, e::invalid_handle},
      {ENOMEM, e::insufficient_memory, e::insufficient_memory, e::insufficient_memory,
       e::insufficient_memory},
      {EFBIG, e::disk_full, e::disk_full, e::disk_full, e::disk_full},
      {ENOSPC, e::disk_full, e::disk_full, e::disk_full, e::disk_full},
      {EDQUOT, e::disk_full, e::disk_full, e::disk_full, e::disk_full},
      // A move before the start of the file; elsewhere a fault of the host.
      {EINVAL, e::general_failure, e::general_failure, e::general_failure, e::seek_error},
      {EIO, e::general_failure, e::read_fault, e::write_fault, e::general_failure},
      // No nearer DOS meaning.
      {EXDEV, e::general_failure, e::general_failure, e::general_failure, e::general_failure},
      {ESPIPE, e::general_failure, e::general_failure, e::general_failure, e::general_failure},
      {EOVERFLOW, e::general_failure, e::general_failure, e::general_failure, e::general_failure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_error_from_errno(c.host, HostCall::open), c.open) << c.host;
    EXPECT_EQ(dos_error_from_errno(c.host, HostCall::read), c.read) << c.host;
    EXPECT_EQ(dos_error_from_errno(c.host, HostCall::write), c.write) << c.host;
    EXPECT_EQ(dos_error_from_errno(c.host, HostCall::seek), c.seek) << c.host;
  }
}

}  // namespace
}  // namespace platform::posix
