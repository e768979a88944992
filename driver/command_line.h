// The file name from the command tail, and the usage text.
#pragma once

#include <string>

// Sets file_name from the command tail: leading and trailing blanks dropped,
// the tail ending at its carriage return (or a zero byte), a to z upper-cased.
void normalise_file_name(const std::string& tail);

// Appends ".EXE" when file_name holds no dot anywhere.
void complete_file_name();

// Writes the usage text and ends the program with exit status 0.
[[noreturn]] void show_usage();
