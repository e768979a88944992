// The Windows command line split by the system's own rules.
#include "platform/windows/command_tail.h"

#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

#include "platform/windows/text_encoding.h"

namespace platform::windows {

std::string command_tail_from(const wchar_t* command_line) {
  std::string tail;
  int count = 0;
  // An empty command line would make CommandLineToArgvW take the process's
  // own program name as the only argument: the tail is empty either way.
  if (command_line != nullptr && *command_line != L'\0') {
    if (LPWSTR* arguments = ::CommandLineToArgvW(command_line, &count)) {
      for (int i = 1; i < count; ++i) {
        if (i > 1) {
          tail.push_back(' ');
        }
        tail.append(utf8_from_wide(arguments[i]));
      }
      ::LocalFree(arguments);
    }
  }
  tail.push_back('\r');
  return tail;
}

}  // namespace platform::windows
