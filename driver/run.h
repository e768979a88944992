// The run of the tool from its banner to its end, and the two services every
// examination step rests on.
#pragma once

#include <cstdint>

// Examines the file that the command tail names. Does not return: every way
// out ends the program with exit status 0.
[[noreturn]] void run();

// Reads transfer_buffer.length bytes at the file pointer into the transfer
// buffer. Returns only when all of them were read; on a failure or a short
// read writes "...Unable to read file" and takes finish.
void guarded_read();

// Sets the transfer buffer's length to `length`, then guarded_read.
void read_bytes(std::uint16_t length);

// Closes the file if it is open and ends the program with exit status 0.
[[noreturn]] void finish();
