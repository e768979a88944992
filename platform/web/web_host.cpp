// The web host: DOS file services over the chosen file, read through the
// page, and the console and the keyboard through the page.
#include "platform/web/web_host.h"

#include <algorithm>
#include <span>
#include <utility>

namespace platform::web {
namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_upper(x) == ascii_upper(y);
         });
}

// Whether a DOS name leads through a directory: `\` separates one, as `/`
// does for DOS's own calls.
bool has_directory(std::string_view dos_name) {
  return dos_name.find_first_of("\\/") != std::string_view::npos;
}

// The command tail for the chosen file `name`: with a dot added when it holds
// none, so that the run adds no ".EXE" to it.
std::string tail_for(const std::string& name) {
  std::string tail = name;
  if (tail.find('.') == std::string::npos) {
    tail.push_back('.');
  }
  tail.push_back('\r');
  return tail;
}

}  // namespace

bool names_chosen_file(std::string_view dos_name, std::string_view chosen) {
  if (has_directory(dos_name)) {
    return false;
  }
  if (same_but_case(dos_name, chosen)) {
    return true;
  }
  const bool names_without_extension =
      !dos_name.empty() && dos_name.back() == '.' && chosen.find('.') == std::string_view::npos;
  return names_without_extension && same_but_case(dos_name.substr(0, dos_name.size() - 1), chosen);
}

WebHost::WebHost(WebPage& page, std::string name, std::uint64_t length)
    : HandleHost(tail_for(name)), page_(page), name_(std::move(name)), file_(page, length) {}

// The page has no place to put a new file.
DosError WebHost::create(const char* /*name*/, std::uint16_t /*attribute*/,
                         std::uint16_t& /*handle*/) {
  return dos_error::access_denied;
}

// The file's first slice is read at the open: a file the browser will not
// read cannot be opened, as a file without read permission cannot.
DosError WebHost::open(const char* name, std::uint8_t mode, std::uint16_t& handle) {
  if (open_mode::access_of(mode) > open_mode::highest_access) {
    return dos_error::invalid_access_code;
  }
  if (has_directory(name)) {
    return dos_error::path_not_found;  // the page holds no directories
  }
  if (!names_chosen_file(name, name_)) {
    return dos_error::file_not_found;
  }
  if (!files_.free_handle()) {
    return dos_error::too_many_open_files;
  }
  std::uint8_t first = 0;
  if (!file_.read(0, std::span(&first, 1))) {
    return dos_error::access_denied;
  }
  handle = files_.adopt({}, mode, stamp_of_open_file({}));
  return 0;
}

DosError WebHost::read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                       std::uint16_t& moved) {
  Handles::Entry* entry = nullptr;
  if (const DosError error = files_.for_read(handle, entry); error != 0) {
    return error;
  }
  const std::optional<std::size_t> read = file_.read(entry->file.pointer, std::span(area, count));
  if (!read) {
    return dos_error::read_fault;
  }
  entry->file.pointer += *read;
  moved = static_cast<std::uint16_t>(*read);
  return 0;
}

DosError WebHost::write_data(OpenFile& /*file*/, const std::uint8_t* /*area*/,
                             std::uint16_t /*count*/, std::uint16_t& /*moved*/) {
  return dos_error::access_denied;
}

DosError WebHost::cut_here(OpenFile& file) {
  if (file.pointer > file_.length()) {
    return dos_error::access_denied;
  }
  if (file.pointer < file_.length()) {
    if (!page_.cut_chosen_file(file.pointer)) {
      return dos_error::write_fault;
    }
    file_.cut(file.pointer);
    ++cuts_made_;
  }
  return 0;
}

// Places are those of the file, however large, as on a POSIX host: the
// handle table shows those of 2 GiB or more as the largest DOS place.
DosError WebHost::seek(OpenFile& file, SeekOrigin origin, std::int32_t offset,
                       std::int64_t& position) {
  std::uint64_t base = 0;
  if (origin == SeekOrigin::current) {
    base = file.pointer;
  } else if (origin == SeekOrigin::end) {
    base = file_.length();
  }
  const std::int64_t target = static_cast<std::int64_t>(base) + offset;
  if (target < 0) {
    return dos_error::seek_error;
  }
  file.pointer = static_cast<std::uint64_t>(target);
  position = target;
  return 0;
}

// Nothing but this host changes the file while a run has it (the page
// refuses a cut of a file that changed), so its length and the count of
// cuts tell all there is.
std::optional<emulated::FileStamp> WebHost::stamp_of_open_file(const OpenFile& /*file*/) {
  return emulated::FileStamp{.index = 1,
                             .length = static_cast<std::int64_t>(file_.length()),
                             .modified = static_cast<std::int64_t>(cuts_made_)};
}

std::optional<emulated::FileStamp> WebHost::stamp_of_name(const OpenFile& file) {
  return stamp_of_open_file(file);
}

// The page stays open while a run waits, so a key can always come.
std::optional<BiosKey> WebHost::read_key() {
  if (!keys_.has_key()) {
    keys_.add_key(page_.wait_for_key());
  }
  return keys_.take_key();
}

// A key the page has is taken into the keyboard buffer, where the next
// read_key finds it.
KeyStatus WebHost::key_status() {
  if (!keys_.has_key() && page_.key_waiting()) {
    keys_.add_key(page_.wait_for_key());
  }
  return keys_.status();
}

// The page reports no mouse presses: its buttons stand for keys.
std::uint16_t WebHost::mouse_presses(std::uint16_t button) { return keys_.take_presses(button); }

void WebHost::console_write(std::string_view bytes) { page_.write(bytes); }

void WebHost::end_program() { throw ProgramEnded{}; }

}  // namespace platform::web
