// The module's entry, in the place of main: the page calls mzprobe_examine
// once for each file the user chooses, and the same module runs them all.
// The page object the module was made with (Module.page, in page.js) shows
// the console, hands over keys, reads the chosen file and cuts it.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "driver/run.h"
#include "platform/web/web_host.h"

namespace {

// clang-format off
EM_JS(void, page_write, (const char* bytes, std::size_t length), {
  Module.page.write(HEAPU8.slice(bytes, bytes + length));
});

// The only waits of a run (a key of -1 is none: none can come). Asyncify unwinds the module's stack while the
// promise is pending, so the page goes on taking events meanwhile. Offsets
// and lengths of the file travel as JavaScript numbers, exact below 2^53.
EM_ASYNC_JS(int, page_wait_for_key, (), {
  return await Module.page.waitForKey();
});

EM_ASYNC_JS(int, page_key_waiting, (), {
  return await Module.page.keyWaiting() ? 1 : 0;
});

// The bytes come as the parts the page read them in, or null.
EM_ASYNC_JS(int, page_read_chosen_file, (double offset, std::uint8_t* area, std::size_t length), {
  const parts = await Module.page.readChosenFile(offset, length);
  if (parts === null) return -1;
  let filled = 0;
  for (const part of parts) {
    HEAPU8.set(part, area + filled);
    filled += part.length;
  }
  return filled;
});

EM_ASYNC_JS(int, page_cut_chosen_file, (double length), {
  return await Module.page.cutChosenFile(length) ? 1 : 0;
});
// clang-format on

// The page's answers through the imports above. A key is the BIOS word: the
// scan code in the high byte, the character code in the low one; -1 is none.
class BrowserPage final : public platform::web::WebPage {
 public:
  void write(std::string_view bytes) override { page_write(bytes.data(), bytes.size()); }

  std::optional<platform::BiosKey> wait_for_key() override {
    const int word = page_wait_for_key();
    if (word < 0) {
      return std::nullopt;
    }
    const auto bits = static_cast<unsigned>(word);
    return platform::BiosKey{static_cast<std::uint8_t>(bits & 0xFFu),
                             static_cast<std::uint8_t>((bits >> 8) & 0xFFu)};
  }

  bool key_waiting() override { return page_key_waiting() != 0; }

  std::optional<std::size_t> read_chosen_file(std::uint64_t offset,
                                              std::span<std::uint8_t> area) override {
    const int read = page_read_chosen_file(static_cast<double>(offset), area.data(), area.size());
    return read < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(read));
  }

  bool cut_chosen_file(std::uint64_t length) override {
    return page_cut_chosen_file(static_cast<double>(length)) != 0;
  }
};

BrowserPage page;
// The latest run's host.
std::unique_ptr<platform::web::WebHost> latest;

}  // namespace

extern "C" {

// Makes the host of the next run, for the file `name` (UTF-8,
// zero-terminated) of `length` bytes (File.size: a whole number below 2^53),
// which the page reads as the run asks for its bytes.
EMSCRIPTEN_KEEPALIVE void mzprobe_prepare(const char* name, double length) {
  latest.reset();  // the last run's slice goes before the next run's comes
  latest = std::make_unique<platform::web::WebHost>(page, name, static_cast<std::uint64_t>(length));
}

// Examines the file of the host mzprobe_prepare made. Every run starts from
// the driver's start state, as a program does.
EMSCRIPTEN_KEEPALIVE void mzprobe_examine() {
  const platform::ScopedServices installed(*latest);
  try {
    run();
  } catch (const platform::web::ProgramEnded&) {
    // the one way a run ends
  }
}

}  // extern "C"
