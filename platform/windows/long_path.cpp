// The \\?\ form of long full paths.
#include "platform/windows/long_path.h"

#include <windows.h>

namespace platform::windows {

std::wstring long_path_form(std::wstring full_path) {
  // A path of MAX_PATH characters leaves no room for its terminating zero.
  if (full_path.size() < MAX_PATH) {
    return full_path;
  }
  if (full_path.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + full_path.substr(2);
  }
  return L"\\\\?\\" + full_path;
}

}  // namespace platform::windows
