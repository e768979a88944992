// Child runs of the built tool on this process's console.
#include "tests/windows/run_tool.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/console_lines.h"
#include "tests/file_bytes.h"
#include "tests/windows/key_records.h"

namespace {

// Starts the built tool as a child process whose standard output and error go to a file in a
// scratch directory; callers follow that file, type into the shared console and collect the
// result. run_tool shows the order: construct, wait for the question, type, finish. Since finish
// closes and clears the process handles, waiting for output must come before it, and the
// destructor then has nothing left to end.
constexpr DWORD run_limit_ms = 20000;

// Opened on first use and kept open. CONIN$ reaches the console's input even when standard input
// is redirected, and flushing or writing records needs the write access.
HANDLE console_input() {
  static const HANDLE input =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  return input;
}

}  // namespace

std::filesystem::path tool_path() {
  std::wstring self(MAX_PATH, L'\0');
  // The call returns the length without the null, so this trims the unused rest of the buffer.
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return std::filesystem::path(self).parent_path() / MZPROBE_BINARY;
}

ToolProcess::ToolProcess(const std::wstring& arguments, const std::filesystem::path& directory,
                         bool console)
    : output_path_(output_directory_ / "console.out") {
  // TRUE makes the handles inheritable, without which the child could not use them.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  // Read sharing lets output_so_far open the file while the tool still holds it for writing.
  const HANDLE output = ::CreateFileW(output_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      &inherited, CREATE_ALWAYS, 0, nullptr);
  const HANDLE null_input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = console ? ::GetStdHandle(STD_INPUT_HANDLE) : null_input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  // Keys left over from an earlier run would otherwise answer this one's question.
  if (console) {
    ::FlushConsoleInputBuffer(console_input());
  }
  const std::filesystem::path tool = tool_path();
  // CreateProcessW may modify this buffer, so it cannot be a constant; the quotes keep a path with
  // blanks in one piece.
  std::wstring command_line = L"\"" + tool.wstring() + L"\" " + arguments;
  const BOOL started = ::CreateProcessW(tool.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        console ? 0 : DETACHED_PROCESS, nullptr, directory.c_str(),
                                        &startup, &process_);
  ::CloseHandle(output);
  ::CloseHandle(null_input);
  if (started == 0) {
    throw std::runtime_error("cannot start the tool");
  }
}

ToolProcess::~ToolProcess() {
  if (process_.hProcess != nullptr) {
    ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, run_limit_ms);
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
  }
}

std::string ToolProcess::output_so_far() const {
  const std::vector<std::uint8_t> bytes = read_bytes(output_path_);
  return {bytes.begin(), bytes.end()};
}

bool ToolProcess::wait_for_output(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run_limit_ms);
  while (output_so_far().find(text) == std::string::npos) {
    // The 10 ms wait paces the polling and ends early if the tool exits.
    if (std::chrono::steady_clock::now() > deadline ||
        ::WaitForSingleObject(process_.hProcess, 10) == WAIT_OBJECT_0) {
      // Reads once more, as the text may have arrived between the last look and the tool's exit.
      return output_so_far().find(text) != std::string::npos;
    }
  }
  return true;
}

void ToolProcess::type(const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  if (::WriteConsoleInputW(console_input(), records.data(), static_cast<DWORD>(records.size()),
                           &written) == 0 ||
      written != records.size()) {
    throw std::runtime_error("cannot write into the console's input");
  }
}

ToolRun ToolProcess::finish() {
  ToolRun run;
  run.timed_out = ::WaitForSingleObject(process_.hProcess, run_limit_ms) != WAIT_OBJECT_0;
  if (run.timed_out) {
    ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, run_limit_ms);
  }
  ::GetExitCodeProcess(process_.hProcess, &run.exit_code);
  ::CloseHandle(process_.hProcess);
  ::CloseHandle(process_.hThread);
  // Keeps the destructor from using the closed handles.
  process_ = {};
  run.output = output_so_far();
  return run;
}

std::vector<INPUT_RECORD> typed_key(WORD virtual_key, WORD scan_code, wchar_t character) {
  return {key_record(virtual_key, scan_code, character),
          key_record(virtual_key, scan_code, character, FALSE)};
}

// If the question never comes, no key is typed and finish still returns what was written. The two
// waits have separate limits, so a stuck run can take about 40 seconds.
ToolRun run_tool(const std::wstring& arguments, const std::filesystem::path& directory,
                 const std::vector<INPUT_RECORD>& keys) {
  ToolProcess tool(arguments, directory);
  if (!keys.empty() && tool.wait_for_output(lines::question)) {
    tool.type(keys);
  }
  return tool.finish();
}
