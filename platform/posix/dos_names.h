// Turns a DOS file name into a host path.
#pragma once

#include <string>

#include "platform/emulated/dos_name_lookup.h"

namespace platform::posix {

using emulated::ambiguous_name;

// Finds the host file that `name` stands for, as find_dos_name finds it, from
// the root for a name that starts with a separator, else from the current
// directory. Writes `path` on success; gives the DOS error number otherwise.
DosError resolve_dos_name(const std::string& name, std::string& path);

}  // namespace platform::posix
