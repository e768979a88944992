// The boundary between Windows error codes and DOS error numbers: every
// service of the Windows host speaks DOS error numbers, and this is the one
// place that translates what GetLastError gives.
#pragma once

#include <windows.h>

#include "platform/dos_errors.h"

namespace platform::windows {

// The DOS error number for the Windows error code `error` of a failed call;
// general_failure for one with no nearer DOS meaning, and for 0 (a failure
// that left no code).
DosError dos_error_from_windows(DWORD error);

// dos_error_from_windows of this thread's last error.
DosError last_dos_error();

}  // namespace platform::windows
