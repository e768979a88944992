// The module's entry, in the place of main: the page calls mzprobe_examine
// once for each file the user chooses, and the same module runs them all.
// The page object the module was made with (Module.page, in page.js) shows
// the console, hands over keys and cuts a file opened for writing in place.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "driver/run.h"
#include "platform/web/web_host.h"

namespace {

// clang-format off
EM_JS(void, page_write, (const char* bytes, std::size_t length), {
  Module.page.write(HEAPU8.slice(bytes, bytes + length));
});

// The only waits of a run. Asyncify unwinds the module's stack while the
// promise is pending, so the page goes on taking events meanwhile.
EM_ASYNC_JS(int, page_wait_for_key, (), {
  return await Module.page.waitForKey();
});

EM_ASYNC_JS(int, page_key_waiting, (), {
  return await Module.page.keyWaiting() ? 1 : 0;
});

EM_ASYNC_JS(int, page_cut_chosen_file, (std::uint32_t length), {
  return await Module.page.cutChosenFile(length) ? 1 : 0;
});
// clang-format on

// The page's answers through the imports above. A key is the BIOS word: the
// scan code in the high byte, the character code in the low one.
class BrowserPage final : public platform::web::WebPage {
 public:
  void write(std::string_view bytes) override { page_write(bytes.data(), bytes.size()); }

  platform::BiosKey wait_for_key() override {
    const auto word = static_cast<unsigned>(page_wait_for_key());
    return {static_cast<std::uint8_t>(word & 0xFFu),
            static_cast<std::uint8_t>((word >> 8) & 0xFFu)};
  }

  bool key_waiting() override { return page_key_waiting() != 0; }

  bool cut_chosen_file(std::uint32_t length) override { return page_cut_chosen_file(length) != 0; }
};

BrowserPage page;
// The latest run's host, kept so that the page can take the file's bytes
// after it.
std::unique_ptr<platform::web::WebHost> latest;

}  // namespace

extern "C" {

// Makes the host of the next run, for the file `name` (UTF-8,
// zero-terminated) of `length` bytes; `readable` 0 says the browser would
// not give its bytes. Gives 1 when the host holds room for them, which the
// page then fills through mzprobe_file_bytes, or 0 when there is no file it
// can hold: the run then cannot open it.
EMSCRIPTEN_KEEPALIVE int mzprobe_prepare(const char* name, std::uint32_t length, int readable) {
  latest.reset();  // the last run's bytes go before the next run's come
  std::optional<std::vector<std::uint8_t>> contents;
  if (readable != 0) {
    try {
      contents.emplace(length);
    } catch (const std::bad_alloc&) {
      contents.reset();  // more than the module's memory can hold
    } catch (const std::length_error&) {
      contents.reset();  // more than a vector can hold
    }
  }
  latest = std::make_unique<platform::web::WebHost>(page, name, std::move(contents));
  return latest->holds_file() ? 1 : 0;
}

// Examines the file of the host mzprobe_prepare made. Every run starts from
// the driver's start state, as a program does.
EMSCRIPTEN_KEEPALIVE void mzprobe_examine() {
  const platform::ScopedDosServices installed(*latest);
  try {
    run();
  } catch (const platform::web::ProgramEnded&) {
    // the one way a run ends
  }
}

// The file's bytes: where the page puts them before the run, and what the
// run left of them after it. REQUIRES: mzprobe_prepare gave 1.
EMSCRIPTEN_KEEPALIVE std::uint8_t* mzprobe_file_bytes() { return latest->file_area(); }

EMSCRIPTEN_KEEPALIVE std::uint32_t mzprobe_file_length() {
  return static_cast<std::uint32_t>(latest->file_bytes().size());
}

}  // extern "C"
