// The programs and hosts the web host's tests run over: an enlarged program
// in a scripted page, and the host the page's entry makes over that page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/web/scripted_page.h"
#include "platform/web/web_host.h"
#include "tests/mz_fixture.h"

// A program declaring 2048 bytes with a right checksum, `extra` bytes longer.
inline std::vector<std::uint8_t> enlarged(std::size_t extra) {
  std::vector<std::uint8_t> bytes = make_mz({.page_count = 4}, 2048 + extra);
  set_right_checksum(bytes);
  return bytes;
}

inline std::vector<std::uint8_t> prefix(const std::vector<std::uint8_t>& bytes,
                                        std::size_t length) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)};
}

// A host over the file `page` holds, named `name`.
inline platform::web::WebHost host_for(ScriptedPage& page, const char* name = "prog.exe") {
  return {page, name, page.length};
}
