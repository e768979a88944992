// A move-only owner of a POSIX file descriptor.
#pragma once

#include <unistd.h>

#include "platform/emulated/native_handle.h"

namespace platform::posix {

struct FileDescriptor {
  using Handle = int;
  static constexpr int none() { return -1; }
  static void close(int fd) { ::close(fd); }
};

using HostFile = emulated::NativeHandle<FileDescriptor>;

}  // namespace platform::posix
