// Turns a DOS file name into a host path.
#pragma once

#include <string>

#include "platform/dos_services.h"

namespace platform::posix {

// What a name that two directory entries match equally well gives: the host
// refuses to pick one, since this tool can cut files.
inline constexpr DosError ambiguous_name = dos_error::access_denied;

// Finds the host file that `name` stands for. The name is tried as it stands
// first; if nothing exists there, `\` and `/` both separate components and
// each component is matched against its directory without regard to the case
// of ASCII letters, an exact match winning. A separator at the end is kept
// (as `/`): such a name stands for a directory. Writes `path` on success; gives
// the DOS error number otherwise: file_not_found when the last component is
// missing, path_not_found when a directory before it is, ambiguous_name when
// a component matches several entries and none exactly.
DosError resolve_dos_name(const std::string& name, std::string& path);

}  // namespace platform::posix
