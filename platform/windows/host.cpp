// The Windows host's making, its keyboard, its console output and the end
// of the program.
#include <windows.h>

#include "platform/native_host.h"
#include "platform/windows/command_tail.h"
#include "platform/windows/text_encoding.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {
namespace {

// Writes all of `bytes` to `file` as they stand. A failing output ends the
// writing, not the run.
void write_bytes(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0 ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

// Writes `text` to the console screen through the wide API, so that letters
// outside ASCII show as themselves whatever the console's code page.
void write_console(HANDLE console, std::string_view text) {
  std::wstring wide = wide_from_utf8(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    if (::WriteConsoleW(console, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ==
            0 ||
        written == 0) {
      return;
    }
    rest.remove_prefix(written);
  }
}

// Puts the null device in place of each standard handle that is set but is
// no open handle of this process (a handle the parent closed, or one it never
// let the process inherit). Left as it is, its number could be given to the
// file opened next, and the console lines would be written into that file.
void replace_stale_standard_handles() {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      continue;  // none at all: no file is ever given these numbers
    }
    if (::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
      // Kept open for the rest of the run, as the standard handle is.
      ::SetStdHandle(which, ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    }
  }
}

}  // namespace

WindowsHost::WindowsHost(const wchar_t* command_line)
    : HandleHost(command_tail_from(command_line)) {
  // A name on a drive with no disk in it is an open that fails, and the run
  // says so, rather than a message box that holds the run until clicked.
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS);
  replace_stale_standard_handles();
}

std::optional<BiosKey> WindowsHost::read_key() { return keyboard_.read_key(); }

KeyStatus WindowsHost::key_status() { return keyboard_.key_status(); }

std::uint16_t WindowsHost::mouse_presses(std::uint16_t button) {
  return keyboard_.mouse_presses(button);
}

// A console gets the text through the wide API; anything else (a file, a
// pipe) gets the bytes as they stand, UTF-8, CR LF untouched.
void WindowsHost::console_write(std::string_view bytes) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD mode = 0;
  if (::GetConsoleMode(output, &mode) != 0) {
    write_console(output, bytes);
  } else {
    write_bytes(output, bytes);
  }
}

// The console input mode is changed inside the keyboard's calls, each of
// which puts it back before it returns, and by the mouse reporting, which
// holds it until it is ended here.
void WindowsHost::end_program() {
  keyboard_.end_mouse_reporting();
  ::ExitProcess(0);
}

}  // namespace platform::windows

// The command line comes from Windows itself, in UTF-16: the narrow argv has
// been through the code page and has lost the letters outside it.
std::unique_ptr<platform::DosServices> platform::make_native_host(int /*argc*/,
                                                                  const char* const* /*argv*/) {
  return std::make_unique<windows::WindowsHost>(::GetCommandLineW());
}
