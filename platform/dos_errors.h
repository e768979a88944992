// The error numbers a DOS service gives, the same on every host. A host turns
// its own failures into these at its boundary; the routine library and the
// tests see nothing else.
#pragma once

#include <cstdint>

namespace platform {

// Error numbers are positive; 0 means the service succeeded.
using DosError = std::uint16_t;

namespace dos_error {

inline constexpr DosError file_not_found = 2;
// A directory on the way to the file is missing or is no directory.
inline constexpr DosError path_not_found = 3;
// Every file handle is taken, or the host can open no more files.
inline constexpr DosError too_many_open_files = 4;
// The host refuses: no permission, a read-only file opened for writing, a
// directory or device (only regular files are opened), a name that matches
// several files equally well, a read from a handle opened for writing only or
// a write to one opened for reading only.
inline constexpr DosError access_denied = 5;
inline constexpr DosError invalid_handle = 6;
inline constexpr DosError insufficient_memory = 8;
// An access code above 2, or a sharing code given to a DOS before 3.0.
inline constexpr DosError invalid_access_code = 12;
// A move of the file pointer to before the start of the file, or (on a host
// whose positions are 32-bit) past the largest position.
inline constexpr DosError seek_error = 25;
inline constexpr DosError write_fault = 29;
inline constexpr DosError read_fault = 30;
// Any other failure of the host.
inline constexpr DosError general_failure = 31;
// Another holder of the file denies what the open asks for.
inline constexpr DosError sharing_violation = 32;
// The disk is full, or the file cannot grow (a quota or a file-size limit).
// 39 is DOS's own number for it; Windows says 112, which its host turns into 39.
inline constexpr DosError disk_full = 39;

}  // namespace dos_error
}  // namespace platform
