// The command tail on Windows, made from the process's command line.
#pragma once

#include <string>

namespace platform::windows {

// Splits `command_line` into arguments by the CommandLineToArgvW rules
// (quotes group words, backslashes escape only quotes) and joins those after
// the program's name by single blanks, in UTF-8, ended by a carriage return:
// the same words give the same tail as on POSIX.
std::string command_tail_from(const wchar_t* command_line);

}  // namespace platform::windows
