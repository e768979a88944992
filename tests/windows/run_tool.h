// Runs the built mzprobe.exe as a user runs it, from a Windows test program:
// on this process's console, standard output to a file, keys typed into the
// console as input records while it runs.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

// The built tool, beside this test program.
std::filesystem::path tool_path();

struct ToolRun {
  std::string output;  // what the tool wrote to standard output, byte for byte
  DWORD exit_code = 0;
  bool timed_out = false;
};

class ToolProcess {
 public:
  // Starts the tool beside this test program with `arguments` after its name,
  // in `directory`. With `console` false it gets no console at all and its
  // standard input is the null device.
  ToolProcess(const std::wstring& arguments, const std::filesystem::path& directory,
              bool console = true);
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  // Ends the tool if it still runs.
  ~ToolProcess();

  // Waits up to 20 seconds for `text` in the output; false if it did not come.
  bool wait_for_output(const std::string& text);
  // Writes `records` into the console's input.
  void type(const std::vector<INPUT_RECORD>& records);
  // Waits up to 20 seconds for the tool to end, killing it then.
  ToolRun finish();

 private:
  std::string output_so_far() const;

  ScratchDir output_directory_;
  std::filesystem::path output_path_;
  PROCESS_INFORMATION process_{};
};

// A key press and its release, as the console gives them for `character`.
std::vector<INPUT_RECORD> typed_key(WORD virtual_key, WORD scan_code, wchar_t character);

// Runs the tool in `directory`; once the length question is on the console,
// types `keys` (if any).
ToolRun run_tool(const std::wstring& arguments, const std::filesystem::path& directory,
                 const std::vector<INPUT_RECORD>& keys = {});
