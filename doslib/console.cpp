// Console output, the command tail and the end of the program.
#include <cstdlib>
#include <string>

#include "doslib/doslib.h"
#include "platform/dos_services.h"

void write_line(const std::string_view& text) {
  // One write per line, so a line reaches the console whole.
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  platform::dos().console_write(line);
}

void write_text(const std::string_view& text) { platform::dos().console_write(text); }

void read_command_tail(std::string& tail) { tail = platform::dos().command_tail(); }

void end_program() {
  platform::dos().end_program();
  std::abort();  // a host's end of program never returns; the compiler cannot know it
}
