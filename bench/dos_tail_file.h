// What the DOS benchmark's programs share: the file their command tail names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos_host.h"

// Opens for reading the file that the command tail names (its blanks left
// out); gives whether it opened, and its handle in `handle`.
inline bool open_tail_file(platform::dos::DosHost& host, std::uint16_t& handle) {
  std::string name;
  for (const char c : host.command_tail()) {
    if (c != ' ' && c != '\r') {
      name.push_back(c);
    }
  }
  return host.open(name.c_str(), platform::open_mode::read_only, handle) == 0;
}
