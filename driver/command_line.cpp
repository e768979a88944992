// Turning the command tail into a file name, and the usage text.
#include "driver/command_line.h"

#include "doslib/doslib.h"
#include "driver/state.h"

// Reduces the command tail to the name kept in state.file_name, which complete_file_name then
// extends, so this must run first. Blanks inside the name stay: " a b \r" becomes "A B".
void normalise_file_name(const std::string& tail) {
  std::string name;
  bool leading = true;
  for (const char c : tail) {
    if (c == '\r' || c == '\0') {
      break;
    }
    if (leading && c == ' ') {
      continue;
    }
    leading = false;
    name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c);
  }
  while (!name.empty() && name.back() == ' ') {
    name.pop_back();
  }
  state.file_name = name;
}

void complete_file_name() {
  // A dot in a directory part counts too, so "..\PROG" stays as it is; an empty name becomes
  // ".EXE".
  if (state.file_name.find('.') == std::string::npos) {
    state.file_name.append(".EXE");
  }
}

void show_usage() {
  write_line("This utility examines .EXE files.  It will tell you if the file is valid (by");
  write_line("checking the signature, length and checksum), and optionally trim a file down");
  write_line("to its expected length if it was enlarged by a file transfer protocol.  It");
  write_line("can also distinguish programs that run under Microsoft Windows.");
  write_line("");
  write_line("Format: MZPROBE filename");
  end_program();
}
