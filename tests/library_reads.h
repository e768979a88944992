// Reads through the library's file routines, for the tests of those routines
// on any host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "doslib/doslib.h"

// The next byte a read of `handle` delivers; a read that fails fails the test.
inline std::uint8_t next_byte(FileHandle handle) {
  std::uint8_t byte = 0;
  const TransferBuffer one{1, &byte};
  std::uint16_t got = 0;
  ErrorCode error = 0;
  file_read(handle, one, got, error);
  EXPECT_EQ(error, 0);
  return byte;
}
