// DOS names in folders that tell letter case apart (Windows 10 and later let a
// folder do so): found as DOS would find them, through the shared lookup.
#pragma once

#include <string>

#include "platform/dos_errors.h"

namespace platform::windows {

// Finds the file that the full path `path` stands for as find_dos_name finds
// it, below the path's root (a drive or a share); writes it to `found`.
// Gives the DOS error number when it is not there or is ambiguous.
DosError find_as_dos_would(const std::wstring& path, std::wstring& found);

}  // namespace platform::windows
