// The Windows keyboard on a real console: records written into the console's
// input are what it reads, and the console's mode is left as it was found.
// REQUIRES: the process has a console.
#include "platform/windows/keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/windows/windows_host.h"
#include "tests/windows/key_records.h"

namespace platform::windows {
namespace {

INPUT_RECORD mouse_record(DWORD buttons) {
  INPUT_RECORD record{};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwButtonState = buttons;
  return record;
}

class ConsoleKeyboard : public ::testing::Test {
 protected:
  ConsoleKeyboard()
      : input_(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr)) {}

  void SetUp() override {
    ASSERT_TRUE(input_.is_open()) << "these tests need a console";
    ASSERT_NE(::GetConsoleMode(input_.get(), &mode_before_), 0);
    ::FlushConsoleInputBuffer(input_.get());
  }

  void TearDown() override {
    keyboard_.reset();
    DWORD mode_after = 0;
    ASSERT_NE(::GetConsoleMode(input_.get(), &mode_after), 0);
    EXPECT_EQ(mode_after, mode_before_) << "the console is left as it was found";
    ::FlushConsoleInputBuffer(input_.get());
  }

  void type(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_NE(::WriteConsoleInputW(input_.get(), records.data(), static_cast<DWORD>(records.size()),
                                   &written),
              0);
    ASSERT_EQ(written, records.size());
  }

  [[nodiscard]] DWORD mode_now() const {
    DWORD mode = 0;
    ::GetConsoleMode(input_.get(), &mode);
    return mode;
  }

  ScopedHandle input_;
  DWORD mode_before_ = 0;
  std::optional<Keyboard> keyboard_{std::in_place};
};

TEST_F(ConsoleKeyboard, ReadsKeyDownsOnlyAndLeavesWhatFollowsTheKeyQueued) {
  type({key_record(VK_SHIFT, 0x2A, 0), key_record('Y', 0x15, L'Y'),
        key_record('Y', 0x15, L'Y', FALSE), key_record(VK_SHIFT, 0x2A, 0, FALSE),
        key_record(VK_ESCAPE, 0x01, 0), key_record('N', 0x31, L'n')});
  EXPECT_EQ(keyboard_->read_key(), (BiosKey{'Y', 0x15}));
  // The next program finds the keys typed after the one taken.
  Keyboard next_program;
  EXPECT_EQ(next_program.read_key(), (BiosKey{0x1B, 0x01}));
  EXPECT_EQ(next_program.read_key(), (BiosKey{'n', 0x31}));
}

// Ctrl-C typed while the console processes input is a control event, not a
// record: it is typed here only once the wait has switched processing off.
TEST_F(ConsoleKeyboard, ReadsCtrlCAsAKeyWhileAKeyIsAwaited) {
  INPUT_RECORD ctrl_c = key_record('C', 0x2E, 0x03);
  ctrl_c.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  std::thread typist([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    DWORD mode = ENABLE_PROCESSED_INPUT;
    while ((mode & ENABLE_PROCESSED_INPUT) != 0 && std::chrono::steady_clock::now() < deadline) {
      ::Sleep(1);
      ::GetConsoleMode(input_.get(), &mode);
    }
    // After the deadline a plain key ends the wait, and the test fails on it.
    type({(mode & ENABLE_PROCESSED_INPUT) == 0 ? ctrl_c : key_record('Q', 0x10, L'q')});
  });
  const std::optional<BiosKey> key = keyboard_->read_key();
  typist.join();
  EXPECT_EQ(key, (BiosKey{0x03, 0x2E}));
}

// A control event while a key is awaited (Ctrl-C sent from outside, the
// console closing) ends the wait with the mode put back: no key then, and
// none after it, even one typed later. It is sent only once the wait has set
// the mode; a wait it does not end is ended by a plain key, and the test
// fails on it.
TEST_F(ConsoleKeyboard, AControlEventEndsTheWaitForAKeyWithTheModeBack) {
  std::atomic<bool> read_returned{false};
  std::thread sender([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mode_now() == mode_before_ && std::chrono::steady_clock::now() < deadline) {
      ::Sleep(1);
    }
    if (mode_now() != mode_before_) {
      ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
    while (!read_returned.load() && std::chrono::steady_clock::now() < deadline) {
      ::Sleep(1);
    }
    if (!read_returned.load()) {
      type({key_record('Q', 0x10, L'q')});
    }
  });
  const std::optional<BiosKey> key = keyboard_->read_key();
  read_returned.store(true);
  sender.join();
  EXPECT_EQ(key, std::nullopt);
  EXPECT_EQ(mode_now(), mode_before_);
  type({key_record('Y', 0x15, L'y')});
  EXPECT_EQ(keyboard_->key_status(), KeyStatus::never);
  EXPECT_EQ(keyboard_->read_key(), std::nullopt);
  EXPECT_EQ(mode_now(), mode_before_);
}

TEST_F(ConsoleKeyboard, StatusTellsOfAWaitingKeyWithoutTakingIt) {
  EXPECT_EQ(keyboard_->key_status(), KeyStatus::none);
  type({key_record(VK_CONTROL, 0x1D, 0), key_record(VK_F1, 0x3B, 0)});
  EXPECT_EQ(keyboard_->key_status(), KeyStatus::waiting);
  EXPECT_EQ(keyboard_->key_status(), KeyStatus::waiting);
  EXPECT_EQ(keyboard_->read_key(), (BiosKey{0, 0x3B}));
  EXPECT_EQ(keyboard_->key_status(), KeyStatus::none);
}

TEST_F(ConsoleKeyboard, CountsPressesPerButtonSinceTheyWereLastReported) {
  constexpr DWORD left = FROM_LEFT_1ST_BUTTON_PRESSED;
  constexpr DWORD right = RIGHTMOST_BUTTON_PRESSED;
  EXPECT_EQ(keyboard_->mouse_presses(0), 0);
  type({mouse_record(left), mouse_record(left), mouse_record(0), mouse_record(left | right),
        mouse_record(right), mouse_record(0)});
  EXPECT_EQ(keyboard_->mouse_presses(0), 2);
  EXPECT_EQ(keyboard_->mouse_presses(1), 1);
  EXPECT_EQ(keyboard_->mouse_presses(0), 0);
  EXPECT_EQ(keyboard_->mouse_presses(1), 0);
  EXPECT_EQ(keyboard_->mouse_presses(2), 0);
}

TEST_F(ConsoleKeyboard, TakesMousePressesOnTheWayToAKey) {
  type({mouse_record(FROM_LEFT_1ST_BUTTON_PRESSED), mouse_record(0), key_record('A', 0x1E, L'a')});
  EXPECT_EQ(keyboard_->key_status(), KeyStatus::waiting);
  EXPECT_EQ(keyboard_->mouse_presses(0), 1);
  EXPECT_EQ(keyboard_->read_key(), (BiosKey{'a', 0x1E}));
}

// Mouse records come only while the mode asks for them, and quick edit takes
// clicks for itself: the mode of the reporting holds between calls, through
// key waits, until the reporting ends.
TEST_F(ConsoleKeyboard, HoldsTheMouseModeFromTheFirstReportUntilTheReportingEnds) {
  constexpr DWORD reporting_mode = ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
  constexpr DWORD off_while_reporting =
      ENABLE_QUICK_EDIT_MODE | ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  keyboard_->mouse_presses(0);
  const DWORD held = mode_now();
  EXPECT_EQ(held & reporting_mode, reporting_mode);
  EXPECT_EQ(held & off_while_reporting, 0u);
  type({key_record('A', 0x1E, L'a')});
  EXPECT_EQ(keyboard_->key_status(), KeyStatus::waiting);
  EXPECT_EQ(mode_now(), held);
  EXPECT_EQ(keyboard_->read_key(), (BiosKey{'a', 0x1E}));
  EXPECT_EQ(mode_now(), held);
  EXPECT_EQ(keyboard_->mouse_presses(1), 0);
  EXPECT_EQ(mode_now(), held);
  keyboard_->end_mouse_reporting();
  EXPECT_EQ(mode_now(), mode_before_);
}

// The end of the program skips every destructor: it ends the reporting itself.
TEST_F(ConsoleKeyboard, TheEndOfTheProgramEndsTheMouseReporting) {
  EXPECT_EXIT(
      {
        WindowsHost host(L"mzprobe");
        host.mouse_presses(0);
        host.end_program();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(mode_now(), mode_before_);
}

// A crash on a thread of its own, where no frame of the test's handles it.
DWORD WINAPI crash(void* /*unused*/) {
  ::RaiseException(0xE0000001, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return 0;
}

// Nothing else ends the program: an abort or a crash puts the mode back first.
TEST_F(ConsoleKeyboard, AnAbortOrACrashWhileTheMouseReportsPutsTheModeBack) {
  EXPECT_EXIT(
      {
        Keyboard keyboard;
        keyboard.mouse_presses(0);
        std::abort();
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(mode_now(), mode_before_) << "after the abort";
  EXPECT_EXIT(
      {
        ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);  // no debugger
        Keyboard keyboard;
        keyboard.mouse_presses(0);
        ::WaitForSingleObject(::CreateThread(nullptr, 0, crash, nullptr, 0, nullptr), INFINITE);
      },
      [](int status) { return status != 0; }, "");
  EXPECT_EQ(mode_now(), mode_before_) << "after the crash";
}

TEST(NoConsole, NoKeyCanEverCome) {
  Keyboard keyboard{ScopedHandle{}};
  EXPECT_EQ(keyboard.key_status(), KeyStatus::never);
  EXPECT_EQ(keyboard.read_key(), std::nullopt);
  EXPECT_EQ(keyboard.mouse_presses(0), 0);
}

}  // namespace
}  // namespace platform::windows
