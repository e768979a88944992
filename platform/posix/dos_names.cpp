// DOS names on a case-sensitive host file system, over the directory's own
// listing: getdents64 into a buffer on the stack where the system has it,
// else readdir.
#include "platform/posix/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>

#include "platform/posix/host_errors.h"
#include "platform/posix/host_file.h"

namespace platform::posix {
namespace {

#if MZPROBE_USE_GETDENTS64

// Every open lists at least one directory, so the listing is made with few
// calls and no memory of its own: the directory opened as opendir opens it
// (but without its fstat), its entries read straight into the stack and
// handed to the sink from there.
class PosixLister final : public emulated::DirectoryLister {
 public:
  DosError list(const std::string& directory, emulated::EntrySink& sink) override {
    const HostFile dir(
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!dir.is_open()) {
      return dos_error_from_errno(errno, HostCall::open);
    }
    // About sixty short entries a call. The lookup runs a few KiB below the
    // top of the stack, so a buffer this small stays on the stack page the
    // run already uses, where a larger one would reach a page that nothing
    // else touches. A larger directory just takes more calls.
    alignas(dirent64) char records[2048];
    for (;;) {
      const ssize_t filled = ::getdents64(dir.get(), records, sizeof records);
      if (filled == 0) {
        return 0;
      }
      // A listing that breaks off may lack the twin that makes a name ambiguous.
      if (filled < 0) {
        if (errno == EINTR) {
          continue;
        }
        return dos_error_from_errno(errno, HostCall::open);
      }
      for (std::size_t at = 0; at < static_cast<std::size_t>(filled);) {
        const auto* entry = reinterpret_cast<const dirent64*>(records + at);
        sink.take(entry->d_name);
        at += entry->d_reclen;
      }
    }
  }
};

#else

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

class PosixLister final : public emulated::DirectoryLister {
 public:
  DosError list(const std::string& directory, emulated::EntrySink& sink) override {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) {
      return dos_error_from_errno(errno, HostCall::open);
    }
    for (;;) {
      errno = 0;
      // The tool is single-threaded, and readdir_r is deprecated in its favour.
      // cppcheck-suppress readdirCalled
      const dirent* item = ::readdir(dir.get());
      if (item == nullptr) {
        // A listing that breaks off may lack the twin that makes a name ambiguous.
        return errno == 0 ? DosError{0} : dos_error_from_errno(errno, HostCall::open);
      }
      sink.take(item->d_name);
    }
  }
};

#endif

}  // namespace

DosError resolve_dos_name(const std::string& name, std::string& path) {
  const bool absolute = !name.empty() && (name.front() == '/' || name.front() == '\\');
  PosixLister lister;
  return emulated::find_dos_name(name, absolute ? "/" : "", '/', lister, path);
}

}  // namespace platform::posix
