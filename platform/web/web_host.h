// The DOS services inside a web page: the one file the user chose, read in
// slices through the page behind the shared handle table, and the page for
// the console and the keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos_services.h"
#include "platform/emulated/handle_host.h"
#include "platform/emulated/key_buffer.h"
#include "platform/web/file_slices.h"
#include "platform/web/web_page.h"

namespace platform::web {

// Thrown by end_program: the run unwinds to the page's entry, which can then
// examine the next file with the same module.
struct ProgramEnded {};

// What a handle holds: its pointer into the chosen file.
struct OpenFile {
  std::uint64_t pointer = 0;
};

class WebHost final : public emulated::HandleHost<OpenFile> {
 public:
  // The file named `name`, of `length` bytes, which the page reads. The
  // command tail is the name, with a dot added when it holds none, as a DOS
  // user names a file without an extension.
  WebHost(WebPage& page, std::string name, std::uint64_t length);

  // The file's length as the run left it.
  [[nodiscard]] std::uint64_t file_length() const { return file_.length(); }

  std::optional<BiosKey> read_key() override;
  KeyStatus key_status() override;
  std::uint16_t mouse_presses(std::uint16_t button) override;
  void console_write(std::string_view bytes) override;
  [[noreturn]] void end_program() override;

 private:
  DosError open_file(const char* name, std::uint8_t mode, std::uint16_t slot, OpenFile& file,
                     std::optional<emulated::FileStamp>& stamp) override;
  DosError create_file(const char* name, std::uint16_t attribute, OpenFile& file,
                       std::optional<emulated::FileStamp>& stamp) override;
  DosError read_data(OpenFile& file, std::uint8_t* area, std::uint16_t count,
                     std::uint16_t& moved) override;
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
  // 0 when `name`, as the run gives it to open, names the chosen file; else
  // the DOS error of the name.
  [[nodiscard]] DosError find_chosen_file(const char* name) const;

  WebPage& page_;
  std::string name_;
  FileSlices file_;
  std::uint64_t cuts_made_ = 0;
  emulated::KeyBuffer keys_;  // the keys taken from the page, and no presses
};

}  // namespace platform::web
