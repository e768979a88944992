// The console input mode, and the handlers that put it back on every way out.
#include "platform/windows/console_input_section.h"

#include <atomic>
#include <csignal>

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

// What was in place before a section holding the mode put its own in: the
// filter of exceptions nothing handles (which runs on the crashing thread),
// and the handler of an abort.
using AbortHandler = void (*)(int);
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> crash_filter_before{nullptr};
std::atomic<AbortHandler> abort_handler_before{SIG_DFL};

// A crash (an exception nothing handles) puts the mode back, then takes the
// course it would have taken.
LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
  put_mode_back();
  const LPTOP_LEVEL_EXCEPTION_FILTER before = crash_filter_before.load();
  return before != nullptr ? before(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// So does an abort (std::abort, or std::terminate for an exception nothing
// caught), which ends the process once the handler returns.
void on_abort(int signal_number) {
  put_mode_back();
  const AbortHandler before = abort_handler_before.load();
  if (before != SIG_DFL && before != SIG_IGN) {
    before(signal_number);
  }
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
  crash_filter_before.store(::SetUnhandledExceptionFilter(on_crash));
  abort_handler_before.store(std::signal(SIGABRT, on_abort));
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
  std::signal(SIGABRT, abort_handler_before.load());
  ::SetUnhandledExceptionFilter(crash_filter_before.load());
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
