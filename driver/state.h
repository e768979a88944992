// The driver's program-wide state: zero, false or empty when a run starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "doslib/doslib.h"

// The largest read of a run: a last page of 32767 bytes and its padding byte.
inline constexpr std::size_t transfer_capacity = 32768;

struct DriverState {
  std::string file_name;           // the normalised name, as echoed and opened
  FileHandle file_handle = 0;      // the examined file
  ErrorCode error_code = 0;        // status of the latest open, read or cut
  bool file_is_open = false;       // tested by finish
  TransferBuffer transfer_buffer;  // the bytes of the latest read
  std::uint16_t bytes_read = 0;    // reported by each read, never examined
  FilePosition file_length = 0;    // the file's real length
  std::int16_t last_page_bytes = 0;
  std::int16_t whole_pages = 0;
  std::int32_t expected_length = 0;  // the length the header declares
  bool packed_flag = false;          // the packer's entry code was found
  std::uint16_t checksum_sum = 0;    // 0 until the checksum runs
  std::string answer;                // the answer to the length question
};

extern DriverState state;

// The bytes of the transfer buffer. Each read fills what a step looks at, so
// they are kept apart from the state that a run resets: clearing 32 KiB on
// every start would only cost time.
extern std::array<std::uint8_t, transfer_capacity> transfer_bytes;

// Puts every variable back to its start value, as at program start.
void reset_state();
