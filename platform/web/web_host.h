// The DOS services inside a web page: the one file the user chose, held in
// memory behind the shared handle table, and the page for the console and
// the keyboard. The run reaches the page only through WebPage, so that the
// host runs the same in a browser and in the tests on the build machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/emulated/handle_host.h"
#include "platform/emulated/key_buffer.h"

namespace platform::web {

// What the host needs from the page it runs in.
class WebPage {
 public:
  WebPage() = default;
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;
  virtual ~WebPage() = default;

  // Shows `bytes` on the page's console as they stand.
  virtual void write(std::string_view bytes) = 0;
  // Waits for the next key pressed on the page (or a Y or N button) and
  // removes it from the page's key buffer.
  virtual BiosKey wait_for_key() = 0;
  // Lets the page take the events that are waiting, then tells whether a
  // key is in its buffer, without removing it.
  virtual bool key_waiting() = 0;
  // Makes the file the user chose end after `length` bytes where the page
  // can change that file itself; true when it did or when there is nothing
  // to change outside the page. REQUIRES: `length` is below the file's length.
  virtual bool cut_chosen_file(std::uint32_t length) = 0;
};

// Thrown by end_program: the run unwinds to the page's entry, which can then
// examine the next file with the same module.
struct ProgramEnded {};

// What a handle holds: its pointer into the chosen file.
struct OpenFile {
  std::uint32_t pointer = 0;
};

class WebHost final : public emulated::HandleHost<OpenFile> {
 public:
  // The file named `name` with `bytes`, or, where the page could not read
  // it, no file at all. The command tail is the name, with a dot added when
  // it holds none, as a DOS user names a file without an extension.
  WebHost(WebPage& page, std::string name, std::optional<std::vector<std::uint8_t>> bytes);

  [[nodiscard]] bool holds_file() const { return bytes_.has_value(); }
  // The file's bytes as the run left them. REQUIRES: holds_file().
  [[nodiscard]] const std::vector<std::uint8_t>& file_bytes() const { return *bytes_; }
  // Where the page puts the file's bytes before the run. REQUIRES: holds_file().
  std::uint8_t* file_area() { return bytes_->data(); }

  DosError create(const char* name, std::uint16_t attribute, std::uint16_t& handle) override;
  DosError open(const char* name, std::uint8_t mode, std::uint16_t& handle) override;
  DosError read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                std::uint16_t& moved) override;
  std::optional<BiosKey> read_key() override;
  KeyStatus key_status() override;
  std::uint16_t mouse_presses(std::uint16_t button) override;
  void console_write(std::string_view bytes) override;
  [[noreturn]] void end_program() override;

 private:
  // The chosen file can be read and cut, nothing else: a write of data, or
  // a cut past the end, which would lengthen it, is refused, so no run in
  // the page can add a byte to it.
  DosError write_data(OpenFile& file, const std::uint8_t* area, std::uint16_t count,
                      std::uint16_t& moved) override;
  DosError cut_here(OpenFile& file) override;
  DosError seek(OpenFile& file, SeekOrigin origin, std::int32_t offset,
                std::int64_t& position) override;
  // The chosen file as its stamp shows it: the one file, its length, and how
  // many cuts this host made to it. Its name leads to it alone.
  std::optional<emulated::FileStamp> stamp_of_open_file(const OpenFile& file) override;
  std::optional<emulated::FileStamp> stamp_of_name(const OpenFile& file) override;

  WebPage& page_;
  std::string name_;
  std::optional<std::vector<std::uint8_t>> bytes_;
  std::uint64_t cuts_made_ = 0;
  emulated::KeyBuffer keys_;  // the keys taken from the page, and no presses
};

// Whether `dos_name`, as the run gives it to open, names the file `chosen`:
// the same letters but for case (ASCII only), or, for a chosen name without
// a dot, that name followed by one dot.
bool names_chosen_file(std::string_view dos_name, std::string_view chosen);

}  // namespace platform::web
