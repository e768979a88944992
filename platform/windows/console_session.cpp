// The console input mode, and the handlers that put it back on every way out.
#include "platform/windows/console_session.h"

namespace platform::windows {
namespace {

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

std::atomic<ConsoleSession*> ConsoleSession::holder_{nullptr};
std::atomic<int> ConsoleSession::handlers_running_{0};

// A handler's view of the session that holds the mode, for as long as it runs.
class HandlerRun {
 public:
  explicit HandlerRun(std::atomic<int>& running, const std::atomic<ConsoleSession*>& holder)
      : running_(running) {
    running_.fetch_add(1);  // before the look, so that a session letting go waits for it
    session_ = holder.load();
  }
  HandlerRun(const HandlerRun&) = delete;
  HandlerRun& operator=(const HandlerRun&) = delete;
  ~HandlerRun() { running_.fetch_sub(1); }
  [[nodiscard]] ConsoleSession* session() const { return session_; }

 private:
  std::atomic<int>& running_;
  ConsoleSession* session_ = nullptr;
};

ConsoleSession::~ConsoleSession() { end_mouse_reporting(); }

void ConsoleSession::start_mouse_reporting(HANDLE console) {
  if (!mouse_holds_) {
    mouse_holds_ = true;
    hold(console, true);
  }
}

void ConsoleSession::end_mouse_reporting() {
  if (mouse_holds_) {
    mouse_holds_ = false;
    let_go();
  }
}

void ConsoleSession::hold(HANDLE console, bool mouse_in_use) {
  if (holds_++ == 0 && holder_.load() == nullptr) {
    take_mode(console, mouse_in_use);
  }
}

void ConsoleSession::let_go() {
  if (--holds_ == 0 && holds_mode_) {
    give_mode_back();
  }
}

void ConsoleSession::take_mode(HANDLE console, bool mouse_in_use) {
  DWORD mode = 0;
  if (::GetConsoleMode(console, &mode) == 0) {
    return;
  }
  holds_mode_ = true;
  console_ = console;
  // Quick edit is given back only together with ENABLE_EXTENDED_FLAGS.
  mode_before_ = mouse_in_use ? mode | ENABLE_EXTENDED_FLAGS : mode;
  ended_.store(false);
  ::ResetEvent(control_event_.get());
  holder_.store(this);
  ::SetConsoleCtrlHandler(on_control_event, TRUE);
  crash_filter_before_.store(::SetUnhandledExceptionFilter(on_crash));
  abort_handler_before_.store(std::signal(SIGABRT, on_abort));
  mode_changed_ = ::SetConsoleMode(console, key_record_mode(mode, mouse_in_use)) != 0;
  if (ended_.load()) {
    put_mode_back();  // an event came between the handler and the change of mode
  }
}

void ConsoleSession::give_mode_back() {
  if (mode_changed_) {
    put_mode_back();
  }
  std::signal(SIGABRT, abort_handler_before_.load());
  ::SetUnhandledExceptionFilter(crash_filter_before_.load());
  ::SetConsoleCtrlHandler(on_control_event, FALSE);
  holder_.store(nullptr);
  while (handlers_running_.load() != 0) {
    ::Sleep(0);  // a control event's handler, on its own thread, still looks at the session
  }
  holds_mode_ = false;
  mode_changed_ = false;
  console_ = nullptr;
}

void ConsoleSession::put_mode_back() const { ::SetConsoleMode(console_, mode_before_); }

BOOL WINAPI ConsoleSession::on_control_event(DWORD /*event*/) {
  const HandlerRun run(handlers_running_, holder_);
  ConsoleSession* session = run.session();
  if (session == nullptr) {
    return FALSE;
  }
  session->put_mode_back();
  if (!session->awaiting_key_.load()) {
    return FALSE;  // the default course: the process ends, its console as it was
  }
  session->ended_.store(true);
  ::SetEvent(session->control_event_.get());
  // For a closed console, logoff or shutdown the system ends the process once
  // this returns; the mode is back by then.
  return TRUE;
}

// A crash (an exception nothing handles), on the crashing thread, puts the
// mode back, then takes the course it would have taken.
LONG WINAPI ConsoleSession::on_crash(EXCEPTION_POINTERS* exception) {
  const HandlerRun run(handlers_running_, holder_);
  ConsoleSession* session = run.session();
  if (session == nullptr) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  session->put_mode_back();
  const LPTOP_LEVEL_EXCEPTION_FILTER before = session->crash_filter_before_.load();
  return before != nullptr ? before(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// So does an abort (std::abort, or std::terminate for an exception nothing
// caught), which ends the process once the handler returns.
void ConsoleSession::on_abort(int signal_number) {
  const HandlerRun run(handlers_running_, holder_);
  ConsoleSession* session = run.session();
  if (session == nullptr) {
    return;
  }
  session->put_mode_back();
  const AbortHandler before = session->abort_handler_before_.load();
  if (before != SIG_DFL && before != SIG_IGN) {
    before(signal_number);
  }
}

ConsoleSession::Routine::Routine(ConsoleSession& session, HANDLE console, Purpose purpose)
    : session_(session), console_(console) {
  // Before the mode changes, so that a control event from then on ends the wait.
  session_.awaiting_key_.store(purpose == Purpose::key_wait);
  session_.hold(console, false);
}

ConsoleSession::Routine::~Routine() {
  session_.awaiting_key_.store(false);
  session_.let_go();
}

bool ConsoleSession::Routine::wait_for_input(DWORD timeout_ms) const {
  if (ended()) {
    return false;
  }
  const HANDLE handles[] = {session_.control_event_.get(), console_};
  const DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, timeout_ms);
  return woken == WAIT_OBJECT_0 + 1 && !ended();
}

}  // namespace platform::windows
