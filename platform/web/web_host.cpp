// The web host: DOS file services over the chosen file's bytes, the console
// and the keyboard through the page.
#include "platform/web/web_host.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::web {
namespace {

constexpr std::uint8_t reported_dos_version = 5;
constexpr std::uint16_t the_handle = first_file_handle;
constexpr std::int64_t largest_position = 0x7FFFFFFF;

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_upper(x) == ascii_upper(y);
         });
}

}  // namespace

bool names_chosen_file(std::string_view dos_name, std::string_view chosen) {
  if (same_but_case(dos_name, chosen)) {
    return true;
  }
  const bool names_without_extension =
      !dos_name.empty() && dos_name.back() == '.' && chosen.find('.') == std::string_view::npos;
  return names_without_extension && same_but_case(dos_name.substr(0, dos_name.size() - 1), chosen);
}

WebHost::WebHost(WebPage& page, std::string name, std::optional<std::vector<std::uint8_t>> bytes)
    : page_(page), name_(std::move(name)), bytes_(std::move(bytes)) {}

std::uint8_t WebHost::dos_version() { return reported_dos_version; }

// The page has no place to put a new file.
DosError WebHost::create(const char* /*name*/, std::uint16_t /*attribute*/,
                         std::uint16_t& /*handle*/) {
  return dos_error::access_denied;
}

DosError WebHost::open(const char* name, std::uint8_t mode, std::uint16_t& handle) {
  if (open_mode::access_of(mode) > open_mode::highest_access) {
    return dos_error::invalid_access_code;
  }
  if (!names_chosen_file(name, name_)) {
    return dos_error::file_not_found;
  }
  if (!bytes_) {
    return dos_error::access_denied;  // the browser would not give the file's bytes
  }
  if (open_) {
    return dos_error::too_many_open_files;
  }
  open_ = OpenFile{mode};
  handle = the_handle;
  return 0;
}

void WebHost::close(std::uint16_t handle) {
  if (open_file(handle) != nullptr) {
    open_.reset();
  }
}

WebHost::OpenFile* WebHost::open_file(std::uint16_t handle) {
  return handle == the_handle && open_ ? &*open_ : nullptr;
}

DosError WebHost::transfer_file(std::uint16_t handle, unsigned refused_access, OpenFile*& file) {
  file = open_file(handle);
  if (file == nullptr) {
    return dos_error::invalid_handle;
  }
  if (open_mode::access_of(file->mode) == refused_access) {
    return dos_error::access_denied;
  }
  return file->place_unknown ? dos_error::seek_error : DosError{0};
}

DosError WebHost::read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                       std::uint16_t& moved) {
  OpenFile* file = nullptr;
  if (const DosError error = transfer_file(handle, open_mode::write_only, file); error != 0) {
    return error;
  }
  const std::size_t size = bytes_->size();
  const std::size_t left = file->pointer < size ? size - file->pointer : 0;
  const std::size_t n = std::min<std::size_t>(count, left);
  if (n > 0) {
    std::memcpy(area, bytes_->data() + file->pointer, n);
  }
  file->pointer += static_cast<std::uint32_t>(n);
  moved = static_cast<std::uint16_t>(n);
  return 0;
}

// The chosen file can be read and cut, nothing else: a write of data, or a
// zero-byte write past the end, which would lengthen it, is refused, so no
// run in the page can add a byte to it.
DosError WebHost::write(std::uint16_t handle, const std::uint8_t* /*area*/, std::uint16_t count,
                        std::uint16_t& moved) {
  OpenFile* file = nullptr;
  if (const DosError error = transfer_file(handle, open_mode::read_only, file); error != 0) {
    return error;
  }
  if (count != 0 || file->pointer > bytes_->size()) {
    return dos_error::access_denied;
  }
  if (file->pointer < bytes_->size()) {
    if (!page_.cut_chosen_file(file->pointer)) {
      return dos_error::write_fault;
    }
    bytes_->resize(file->pointer);
  }
  moved = 0;
  return 0;
}

DosError WebHost::move_pointer(std::uint16_t handle, SeekOrigin origin, std::int32_t offset,
                               std::uint32_t& new_position) {
  OpenFile* file = open_file(handle);
  if (file == nullptr) {
    return dos_error::invalid_handle;
  }
  std::int64_t base = 0;
  if (origin == SeekOrigin::current) {
    base = file->pointer;
  } else if (origin == SeekOrigin::end) {
    base = static_cast<std::int64_t>(bytes_->size());
  }
  const std::int64_t target = base + offset;
  file->place_unknown = target < 0 || target > largest_position;
  if (file->place_unknown) {
    return dos_error::seek_error;
  }
  file->pointer = static_cast<std::uint32_t>(target);
  new_position = file->pointer;
  return 0;
}

// The page stays open while a run waits, so a key can always come.
std::optional<BiosKey> WebHost::read_key() { return page_.wait_for_key(); }

KeyStatus WebHost::key_status() {
  return page_.key_waiting() ? KeyStatus::waiting : KeyStatus::none;
}

// The page reports no mouse presses: its buttons stand for keys.
std::uint16_t WebHost::mouse_presses(std::uint16_t /*button*/) { return 0; }

// Made on first use: the tool itself makes no far transfers.
std::span<std::uint8_t> WebHost::far_memory() {
  if (far_memory_.empty()) {
    far_memory_.assign(far_memory_size, 0);
  }
  return far_memory_;
}

std::string WebHost::command_tail() {
  std::string tail = name_;
  if (tail.find('.') == std::string::npos) {
    tail.push_back('.');
  }
  tail.push_back('\r');
  return tail;
}

void WebHost::console_write(std::string_view bytes) { page_.write(bytes); }

void WebHost::end_program() { throw ProgramEnded{}; }

}  // namespace platform::web
