// Full paths in the form that Windows opens whatever their length.
#pragma once

#include <string>

namespace platform::windows {

// `full_path` as GetFullPathNameW gives it (C:\..., \\server\share\...),
// given the \\?\ prefix (\\?\UNC\ for a share) when it is too long for the
// usual MAX_PATH limit; shorter paths are left as they are. Only a full,
// normalised path may take the prefix: Windows then leaves it untouched, with
// no separator turned round and no . or .. resolved.
std::wstring long_path_form(std::wstring full_path);

}  // namespace platform::windows
