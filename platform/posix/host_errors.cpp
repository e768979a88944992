// POSIX error numbers as DOS error numbers.
#include "platform/posix/host_errors.h"

#include <cerrno>

namespace platform::posix {

DosError dos_error_from_errno(HostError host_error, HostCall call) {
  switch (host_error) {
    case 0:
      return 0;
    case ENOENT:
      return dos_error::file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::path_not_found;
    case EMFILE:
    case ENFILE:
      return dos_error::too_many_open_files;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return dos_error::access_denied;
    case EBADF:
      return dos_error::invalid_handle;
    case EAGAIN:  // an open that would wait for another program's lease
      return call == HostCall::open ? dos_error::sharing_violation : dos_error::general_failure;
    case ENOMEM:
      return dos_error::insufficient_memory;
    case EFBIG:
    case ENOSPC:
    case EDQUOT:
      return dos_error::disk_full;
    case EINVAL:
      return call == HostCall::seek ? dos_error::seek_error : dos_error::general_failure;
    case EIO:
      if (call == HostCall::read) {
        return dos_error::read_fault;
      }
      return call == HostCall::write ? dos_error::write_fault : dos_error::general_failure;
    default:
      return dos_error::general_failure;
  }
}

}  // namespace platform::posix
