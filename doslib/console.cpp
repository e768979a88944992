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
  platform::services().console_write(line);
}

void write_text(const std::string_view& text) { platform::services().console_write(text); }

void read_command_tail(std::string& tail) { tail = platform::services().command_tail(); }

void end_program() {
  platform::services().end_program();
  std::abort();  // a host's end of program never returns; the compiler cannot know it
}
