// The console input mode and the control handler that puts it back.
#include "platform/windows/console_input_section.h"

#include <atomic>

namespace platform::windows {
namespace {

// What the control handler needs, which runs on a thread of its own.
std::atomic<HANDLE> section_console{nullptr};
std::atomic<DWORD> mode_before{0};
std::atomic<bool> waiting_for_key{false};
std::atomic<bool> wait_ended{false};

// Signalled by a control event; made once and kept for the life of the process.
HANDLE control_event() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void put_mode_back() {
  if (HANDLE console = section_console.load(); console != nullptr) {
    ::SetConsoleMode(console, mode_before.load());
  }
}

BOOL WINAPI on_control_event(DWORD /*event*/) {
  put_mode_back();
  if (!waiting_for_key.load()) {
    return FALSE;  // the default course: the process ends, its console as it was
  }
  wait_ended.store(true);
  ::SetEvent(control_event());
  // For a closed console, logoff or shutdown the system ends the process once
  // this returns; the mode is back by then.
  return TRUE;
}

// The mode for reading keys as records. The quick-edit flag, which keeps
// mouse records away, may only be changed together with ENABLE_EXTENDED_FLAGS.
DWORD key_record_mode(DWORD mode, bool mouse_in_use) {
  mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                              ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT);
  if (mouse_in_use) {
    mode = (mode & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE)) | ENABLE_MOUSE_INPUT |
           ENABLE_EXTENDED_FLAGS;
  }
  return mode;
}

}  // namespace

ConsoleInputSection::ConsoleInputSection(HANDLE console, Purpose purpose, bool mouse_in_use)
    : console_(console) {
  if (section_console.load() != nullptr) {
    // Inside the section that holds the mode: a process has one console.
    waiting_for_key.store(purpose == Purpose::key_wait);
    return;
  }
  DWORD mode = 0;
  if (::GetConsoleMode(console, &mode) == 0) {
    return;
  }
  holds_mode_ = true;
  // Quick edit is given back only together with ENABLE_EXTENDED_FLAGS.
  mode_before.store(mouse_in_use ? mode | ENABLE_EXTENDED_FLAGS : mode);
  waiting_for_key.store(purpose == Purpose::key_wait);
  wait_ended.store(false);
  ::ResetEvent(control_event());
  section_console.store(console);
  ::SetConsoleCtrlHandler(on_control_event, TRUE);
  mode_changed_ = ::SetConsoleMode(console, key_record_mode(mode, mouse_in_use)) != 0;
  if (wait_ended.load()) {
    put_mode_back();  // an event came between the handler and the change of mode
  }
}

ConsoleInputSection::~ConsoleInputSection() {
  if (!holds_mode_) {
    waiting_for_key.store(false);
    return;
  }
  if (mode_changed_) {
    put_mode_back();
  }
  ::SetConsoleCtrlHandler(on_control_event, FALSE);
  section_console.store(nullptr);
  waiting_for_key.store(false);
}

bool ConsoleInputSection::wait_for_input(DWORD timeout_ms) const {
  if (ended()) {
    return false;
  }
  const HANDLE handles[] = {control_event(), console_};
  const DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, timeout_ms);
  return woken == WAIT_OBJECT_0 + 1 && !ended();
}

bool ConsoleInputSection::ended() const { return wait_ended.load(); }

}  // namespace platform::windows
