// The examination steps, in the order the run takes them. Each works on the
// program-wide state and either returns, to go on, or ends the run by finish.
#pragma once

// Takes the file's length, tests its size and its "MZ" signature and works out
// the length its header declares.
void check_header();

// Looks for the packer's entry code at the program's entry point.
void detect_packer();

// Looks for the "NE" mark of a new-executable header; ends the run on one.
void detect_windows();

// Reports a truncated file (and ends the run) or a right size.
void report_length();

// Sums the words of the declared length and reports the checksum.
void verify_checksum();

// Offers to cut a file that is longer than declared and has a right checksum
// back to its declared length. Always ends the run.
[[noreturn]] void offer_length_adjustment();
