// The boundary between POSIX error numbers and DOS ones: the POSIX host's
// parts below it (the read-ahead file) speak errno; every service it gives
// speaks DOS error numbers, and this is the one place that translates.
#pragma once

#include <cstdint>

#include "platform/dos_errors.h"

namespace platform::posix {

// A POSIX error number (an errno value), 0 for success.
using HostError = int;

// The service whose system call failed. An I/O error is a read fault in a
// read and a write fault in a write; an invalid argument to a seek is a move
// before the start of the file.
enum class HostCall : std::uint8_t { open, read, write, seek };

// The DOS error number for `host_error` in `call`; 0 for 0, general_failure
// for one that has no nearer DOS meaning.
DosError dos_error_from_errno(HostError host_error, HostCall call);

}  // namespace platform::posix
