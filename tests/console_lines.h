// The tool's console lines as a user sees them, CR LF included, for tests.
#pragma once

#include <string>

namespace lines {

inline const std::string banner =
    "MZPROBE 1.0  Copyright (c) 2026 the mzprobe developers\r\n"
    "\r\n";
inline const std::string cannot_open = "...Unable to open file\r\n";
inline const std::string too_small = "   Invalid executable (too small)\r\n";
inline const std::string bad_signature = "   Invalid executable (bad signature)\r\n";
inline const std::string packed = "   Processed by EXEPACK\r\n";
inline const std::string windows = "   Runs under Microsoft Windows\r\n";
inline const std::string size_ok = "   Size is ok\r\n";
inline const std::string checksum_ok = "   Checksum is ok\r\n";
inline const std::string bad_checksum = "   Bad checksum: patched or damaged file\r\n";
// Written without a line end: the answer follows on the same line.
inline const std::string question = "   File is longer than expected.  Adjust length (Y/N)? ";
inline const std::string cannot_cut = "...Unable to change file size\r\n";
inline const std::string cannot_read = "...Unable to read file\r\n";

inline const std::string usage =
    "This utility examines .EXE files.  It will tell you if the file is valid (by\r\n"
    "checking the signature, length and checksum), and optionally trim a file down\r\n"
    "to its expected length if it was enlarged by a file transfer protocol.  It\r\n"
    "can also distinguish programs that run under Microsoft Windows.\r\n"
    "\r\n"
    "Format: MZPROBE filename\r\n";

// The banner, the empty line and the echoed name.
inline std::string echo(const std::string& name) { return banner + name + "\r\n"; }

inline std::string truncated_by(const std::string& digits) {
  return "   Invalid executable (truncated by " + digits + " bytes)\r\n";
}

}  // namespace lines
