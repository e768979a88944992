// A move-only owner of a Windows handle, closed when the owner goes.
#pragma once

#include <windows.h>

#include "platform/emulated/native_handle.h"

namespace platform::windows {

struct WindowsHandle {
  using Handle = HANDLE;
  static HANDLE none() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE handle) { ::CloseHandle(handle); }
};

using ScopedHandle = emulated::NativeHandle<WindowsHandle>;

}  // namespace platform::windows
