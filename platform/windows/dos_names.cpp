// The shared DOS-style lookup over FindFirstFileW, in UTF-16 throughout:
// the name was converted once, where it entered the host.
#include "platform/windows/dos_names.h"

#include <windows.h>

#include "platform/emulated/dos_name_lookup.h"
#include "platform/windows/host_errors.h"

namespace platform::windows {
namespace {

// Ends a search of FindFirstFileExW.
struct FindCloser {
  explicit FindCloser(HANDLE handle) : search(handle) {}
  FindCloser(const FindCloser&) = delete;
  FindCloser& operator=(const FindCloser&) = delete;
  ~FindCloser() { ::FindClose(search); }
  HANDLE search;
};

class WindowsLister final : public emulated::BasicDirectoryLister<wchar_t> {
 public:
  DosError list(const std::wstring& directory, emulated::BasicEntrySink<wchar_t>& sink) override {
    const std::wstring pattern = directory + L"\\*";
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      // An empty drive root has no entry at all, not even "." and "..".
      return error == ERROR_FILE_NOT_FOUND ? DosError{0} : dos_error::path_not_found;
    }
    const FindCloser closer(search);
    do {
      sink.take(entry.cFileName);
    } while (::FindNextFileW(search, &entry) != 0);
    // A listing that breaks off may lack the twin that makes a name ambiguous.
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? DosError{0} : dos_error_from_windows(error);
  }
};

// How long the root of the full path `path` is: "C:\" or "\\server\share\".
std::size_t root_length(const std::wstring& path) {
  if (path.rfind(L"\\\\", 0) == 0) {
    const std::size_t server_end = path.find(L'\\', 2);
    const std::size_t share_end =
        server_end == std::wstring::npos ? server_end : path.find(L'\\', server_end + 1);
    return share_end == std::wstring::npos ? path.size() : share_end + 1;
  }
  return path.size() >= 3 && path[1] == L':' ? 3 : 0;
}

}  // namespace

DosError find_as_dos_would(const std::wstring& path, std::wstring& found) {
  const std::wstring_view full = path;
  const std::size_t root = root_length(path);
  WindowsLister lister;
  return emulated::find_dos_name(full.substr(root), full.substr(0, root), L'\\', lister, found);
}

}  // namespace platform::windows
