// What the web host needs from the page it runs in: the console, the keys,
// and the file the user chose, which only the page can read or change. The
// run reaches the page only through WebPage, so that the host runs the same
// in a browser and in the tests on the build machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/dos_services.h"

namespace platform::web {

class WebPage {
 public:
  WebPage() = default;
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;
  virtual ~WebPage() = default;

  // Shows `bytes` on the page's console as they stand.
  virtual void write(std::string_view bytes) = 0;
  // Waits for the next key pressed on the page (or a Y or N button) and
  // removes it from the page's key buffer; nothing when no key can come
  // (the page examines a collection, where nobody answers a question).
  virtual std::optional<BiosKey> wait_for_key() = 0;
  // Lets the page take the events that are waiting, then tells whether a
  // key is in its buffer, without removing it.
  virtual bool key_waiting() = 0;
  // Reads the chosen file's bytes from `offset` into `area`: gives how many
  // it read, all that `area` holds but at the file's end, or nothing when
  // the browser would not give them.
  virtual std::optional<std::size_t> read_chosen_file(std::uint64_t offset,
                                                      std::span<std::uint8_t> area) = 0;
  // Makes the file the user chose end after `length` bytes, as the page
  // does that: the file itself where the page may change it, or a download
  // of those bytes; false when it cannot (the file is no longer the one
  // examined). REQUIRES: `length` is below the file's length.
  virtual bool cut_chosen_file(std::uint64_t length) = 0;
};

}  // namespace platform::web
