// Windows error codes as DOS error numbers. Many are the same numbers, since
// Windows kept DOS's, but each is named here so that no code passes through
// unlooked at.
#include "platform/windows/host_errors.h"

namespace platform::windows {

DosError dos_error_from_windows(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return dos_error::file_not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return dos_error::path_not_found;
    case ERROR_TOO_MANY_OPEN_FILES:
      return dos_error::too_many_open_files;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return dos_error::access_denied;
    case ERROR_INVALID_HANDLE:
      return dos_error::invalid_handle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return dos_error::insufficient_memory;
    case ERROR_INVALID_ACCESS:
      return dos_error::invalid_access_code;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
      return dos_error::seek_error;
    case ERROR_WRITE_FAULT:
      return dos_error::write_fault;
    case ERROR_READ_FAULT:
      return dos_error::read_fault;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return dos_error::sharing_violation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return dos_error::disk_full;
    default:
      return dos_error::general_failure;
  }
}

DosError last_dos_error() { return dos_error_from_windows(::GetLastError()); }

}  // namespace platform::windows
