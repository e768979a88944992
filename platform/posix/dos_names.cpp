// DOS names on a case-sensitive host file system, over readdir.
#include "platform/posix/dos_names.h"

#include <dirent.h>

#include <cerrno>
#include <memory>

#include "platform/posix/host_errors.h"

namespace platform::posix {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

class PosixLister final : public emulated::DirectoryLister {
 public:
  DosError list(const std::string& directory, std::vector<std::string>& names) override {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) {
      return dos_error_from_errno(errno, HostCall::open);
    }
    // The tool is single-threaded, and readdir_r is deprecated in its favour.
    // cppcheck-suppress readdirCalled
    while (const dirent* item = ::readdir(dir.get())) {
      names.emplace_back(item->d_name);
    }
    return 0;
  }
};

}  // namespace

DosError resolve_dos_name(const std::string& name, std::string& path) {
  const bool absolute = !name.empty() && (name.front() == '/' || name.front() == '\\');
  PosixLister lister;
  return emulated::find_dos_name(name, absolute ? "/" : "", '/', lister, path);
}

}  // namespace platform::posix
