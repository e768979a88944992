// The in-memory host: DOS file semantics on byte vectors, one log entry per call.
#include "platform/fake/fake_dos.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/emulated/memory_file.h"

namespace fake {
namespace {

namespace dos_error = platform::dos_error;
namespace open_mode = platform::open_mode;

bool writes(std::uint8_t mode) { return open_mode::access_of(mode) != open_mode::read_only; }

// Whether a handle opened with `held` keeps an open with `wanted` out.
bool conflicts(std::uint8_t held, std::uint8_t wanted) {
  return (open_mode::denies_writing(held) && writes(wanted)) ||
         (open_mode::denies_writing(wanted) && writes(held));
}

// A short transfer moves half of what was asked.
std::uint16_t shortened(std::uint16_t count) { return static_cast<std::uint16_t>(count / 2); }

}  // namespace

FakeDos::FakeDos() : EmulatingHost("\r") {}

void FakeDos::add_file(const std::string& name, std::vector<std::uint8_t> bytes) {
  files_[name] = std::move(bytes);
  ++versions_[name];
}

bool FakeDos::write_as_another_program(const std::string& name, std::vector<std::uint8_t> bytes) {
  if (any_handle_on(name, open_mode::denies_writing)) {
    return false;
  }
  add_file(name, std::move(bytes));
  return true;
}

void FakeDos::set_read_only(const std::string& name, bool read_only) {
  if (read_only) {
    read_only_.insert(name);
  } else {
    read_only_.erase(name);
  }
}

bool FakeDos::has_file(const std::string& name) const { return files_.contains(name); }

const std::vector<std::uint8_t>& FakeDos::file_bytes(const std::string& name) const {
  return files_.at(name);
}

void FakeDos::arm_fault(std::size_t call_number, Fault fault) { faults_[call_number] = fault; }

std::size_t FakeDos::count(Service service) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(),
                    [service](const Call& call) { return call.service == service; }));
}

std::size_t FakeDos::open_handle_count() const {
  std::size_t open = 0;
  for (std::uint16_t handle = platform::first_file_handle; handle < platform::handle_limit;
       ++handle) {
    open += handles_.find(handle) != nullptr ? 1 : 0;
  }
  return open;
}

std::optional<Fault> FakeDos::log(Call call) {
  calls_.push_back(std::move(call));
  const auto armed = faults_.find(calls_.size());
  if (armed == faults_.end()) {
    return std::nullopt;
  }
  return armed->second;
}

bool FakeDos::fails(const std::optional<Fault>& fault) {
  if (!fault || fault->kind != Fault::Kind::error) {
    return false;
  }
  taken_faults_.insert(calls_.size());
  return true;
}

// A short-transfer fault only shortens reads and writes; other calls work.
bool FakeDos::shortens(const std::optional<Fault>& fault) {
  if (!fault || fault->kind != Fault::Kind::short_transfer) {
    return false;
  }
  taken_faults_.insert(calls_.size());
  return true;
}

platform::emulated::FileStamp FakeDos::stamp_of(const std::string& name) {
  const auto number = file_numbers_.try_emplace(name, file_numbers_.size() + 1).first->second;
  return {.index = number,
          .length = static_cast<std::int64_t>(files_[name].size()),
          .modified = static_cast<std::int64_t>(versions_[name])};
}

template <typename Held>
bool FakeDos::any_handle_on(const std::string& name, Held held) {
  for (std::uint16_t handle = platform::first_file_handle; handle < platform::handle_limit;
       ++handle) {
    const Handles::Entry* entry = handles_.find(handle);
    if (entry != nullptr && entry->file.name == name && held(entry->mode)) {
      return true;
    }
  }
  return false;
}

platform::DosError FakeDos::adopt(const std::string& name, std::uint8_t mode,
                                  std::uint16_t& handle) {
  if (!handles_.free_handle()) {
    return dos_error::too_many_open_files;
  }
  handle = handles_.adopt({name, 0}, mode, stamp_of(name));
  calls_.back().handle = handle;
  return 0;
}

std::uint8_t FakeDos::dos_version() {
  log(Call(Service::dos_version));
  return dos_version_;
}

platform::DosError FakeDos::create(const char* name, std::uint16_t attribute,
                                   std::uint16_t& handle) {
  if (const auto fault = log(Call(Service::create, 0, attribute, name)); fails(fault)) {
    return fault->error_number;
  }
  if (read_only_.contains(name)) {
    return dos_error::access_denied;
  }
  if (!handles_.free_handle()) {
    return dos_error::too_many_open_files;  // before the file is emptied
  }
  files_[name].clear();
  ++versions_[name];
  if (const platform::DosError error =
          adopt(name, open_mode::make(open_mode::read_write, open_mode::compatibility), handle);
      error != 0) {
    return error;
  }
  handles_.note_own_change(*handles_.find(handle), stamp_of(name));
  return 0;
}

platform::DosError FakeDos::open(const char* name, std::uint8_t mode, std::uint16_t& handle) {
  if (const auto fault = log(Call(Service::open, 0, mode, name)); fails(fault)) {
    return fault->error_number;
  }
  if (open_mode::access_of(mode) > open_mode::highest_access ||
      (dos_version_ < 3 && open_mode::sharing_of(mode) != open_mode::compatibility)) {
    return dos_error::invalid_access_code;
  }
  if (!files_.contains(name)) {
    return dos_error::file_not_found;
  }
  if (writes(mode) && read_only_.contains(name)) {
    return dos_error::access_denied;
  }
  if (any_handle_on(name, [mode](std::uint8_t held) { return conflicts(held, mode); })) {
    return dos_error::sharing_violation;
  }
  return adopt(name, mode, handle);
}

void FakeDos::close(std::uint16_t handle) {
  log(Call(Service::close, handle));
  handles_.close(handle);
}

platform::DosError FakeDos::read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                                 std::uint16_t& moved) {
  const auto fault = log(Call(Service::read, handle, count));
  if (fails(fault)) {
    return fault->error_number;
  }
  Handles::Entry* entry = nullptr;
  if (const platform::DosError error = handles_.for_read(handle, entry); error != 0) {
    return error;
  }
  OpenFile& file = entry->file;
  moved = platform::emulated::read_memory_file(files_[file.name], file.pointer, area,
                                               shortens(fault) ? shortened(count) : count);
  return 0;
}

platform::DosError FakeDos::write(std::uint16_t handle, const std::uint8_t* area,
                                  std::uint16_t count, std::uint16_t& moved) {
  const auto fault = log(Call(Service::write, handle, count));
  if (fails(fault)) {
    return fault->error_number;
  }
  Handles::Entry* entry = nullptr;
  if (const platform::DosError error = handles_.for_write(handle, entry); error != 0) {
    return error;
  }
  OpenFile& file = entry->file;
  std::vector<std::uint8_t>& bytes = files_[file.name];
  std::uint16_t n = 0;
  if (count == 0) {
    // Every name leads to its own file here: the file is the one its name names.
    const platform::emulated::FileStamp now = stamp_of(file.name);
    if (!Handles::is_as_left(*entry, now, now)) {
      return dos_error::access_denied;
    }
    bytes.resize(file.pointer);
  } else {
    n = shortens(fault) ? shortened(count) : count;
    if (bytes.size() < file.pointer + std::size_t{n}) {
      bytes.resize(file.pointer + std::size_t{n});
    }
    if (n > 0) {
      std::memcpy(bytes.data() + file.pointer, area, n);
    }
    file.pointer += n;
  }
  ++versions_[file.name];
  handles_.note_own_change(*entry, stamp_of(file.name));
  moved = n;
  return 0;
}

platform::DosError FakeDos::move_pointer(std::uint16_t handle, platform::SeekOrigin origin,
                                         std::int32_t offset, std::uint32_t& new_position) {
  Call call(Service::move_pointer, handle);
  call.offset = offset;
  call.origin = origin;
  const auto fault = log(std::move(call));
  Handles::Entry* entry = handles_.find(handle);
  if (entry == nullptr) {
    return fails(fault) ? fault->error_number : dos_error::invalid_handle;
  }
  if (fails(fault)) {
    return Handles::note_move(*entry, fault->error_number, 0, new_position);
  }
  OpenFile& file = entry->file;
  std::int64_t target = 0;
  const platform::DosError error = platform::emulated::move_memory_pointer(
      file.pointer, files_[file.name].size(), origin, offset, target);
  return Handles::note_move(*entry, error, target, new_position);
}

void FakeDos::add_keys(const std::vector<platform::BiosKey>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void FakeDos::add_mouse_presses(std::uint16_t left, std::uint16_t right) {
  presses_[0] = static_cast<std::uint16_t>(presses_[0] + left);
  presses_[1] = static_cast<std::uint16_t>(presses_[1] + right);
}

std::optional<platform::BiosKey> FakeDos::read_key() {
  log(Call(Service::read_key));
  if (key_wait_act_) {
    std::exchange(key_wait_act_, nullptr)(*this);
  }
  if (keys_.empty()) {
    return std::nullopt;
  }
  const platform::BiosKey key = keys_.front();
  keys_.pop_front();
  return key;
}

platform::KeyStatus FakeDos::key_status() {
  log(Call(Service::key_status));
  if (!keys_.empty()) {
    return platform::KeyStatus::waiting;
  }
  const bool presses_left = presses_[0] != 0 || presses_[1] != 0;
  return presses_left ? platform::KeyStatus::none : platform::KeyStatus::never;
}

std::uint16_t FakeDos::mouse_presses(std::uint16_t button) {
  log(Call(Service::mouse_presses, 0, button));
  if (button >= presses_.size()) {
    return 0;
  }
  return std::exchange(presses_[button], std::uint16_t{0});
}

std::string FakeDos::command_tail() {
  log(Call(Service::command_tail));
  return command_tail_;
}

void FakeDos::console_write(std::string_view bytes) {
  log(Call(Service::console_write, 0, static_cast<std::uint32_t>(bytes.size())));
  console_.append(bytes);
}

void FakeDos::end_program() {
  log(Call(Service::end_program));
  ended_ = true;
  throw ProgramEnded{};
}

}  // namespace fake
