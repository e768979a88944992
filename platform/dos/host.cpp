// The DOS host: every service is one INT 21h, 16h or 33h call, and a failure
// gives the error number DOS returned, unchanged.
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "platform/dos/dos_host.h"
#include "platform/dos/interrupts.h"
#include "platform/native_host.h"

namespace platform::dos {
namespace {

namespace function {
constexpr std::uint8_t version = 0x30;
constexpr std::uint8_t create = 0x3C;
constexpr std::uint8_t open = 0x3D;
constexpr std::uint8_t close = 0x3E;
constexpr std::uint8_t read = 0x3F;
constexpr std::uint8_t write = 0x40;
constexpr std::uint8_t duplicate = 0x45;
constexpr std::uint8_t move_pointer = 0x42;
constexpr std::uint8_t terminate = 0x4C;
constexpr std::uint8_t set_transfer_area = 0x1A;
constexpr std::uint8_t find_first = 0x4E;
constexpr std::uint8_t commit = 0x68;
}  // namespace function

constexpr std::uint16_t console_handle = 1;
constexpr std::int32_t largest_position = std::numeric_limits<std::int32_t>::max();
constexpr std::uint16_t command_tail_offset = 0x81;  // in the program segment prefix
constexpr std::uint16_t command_tail_capacity = 127;

// Function 3Fh or 40h with the area at `area`; on success `moved` is AX.
DosError transfer(std::uint8_t dos_function, std::uint16_t handle, FarAddress area,
                  std::uint16_t count, std::uint16_t& moved) {
  Registers registers;
  registers.bx = handle;
  registers.cx = count;
  registers.ds = area.segment;
  registers.dx = area.offset;
  const DosError error = call_dos(dos_function, registers);
  if (error == 0) {
    moved = registers.ax;
  }
  return error;
}

// Function 3Ch or 3Dh on the file `name`; on success `handle` is AX.
DosError give_handle(std::uint8_t dos_function, const char* name, Registers& registers,
                     std::uint16_t& handle) {
  registers.dx = near_offset(name);
  const DosError error = call_dos(dos_function, registers);
  if (error == 0) {
    handle = registers.ax;
  }
  return error;
}

FarAddress near_area(const void* area) { return {data_segment(), near_offset(area)}; }

// A control byte as a DOS device acts on it: 00h-1Fh and DEL. Bytes 80h-9Fh
// are letters in DOS's code pages (and lead bytes of double-byte ones), and
// no DOS console takes them for controls.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// What function 4Eh leaves in the disk transfer area of the first file
// found: 43 bytes, the file's length a 32-bit word at offset 26.
constexpr std::size_t found_file_size = 43;
constexpr std::size_t found_length_offset = 26;

// The length that the directory entry of `name` gives, as an open of the
// name made now would find it; nothing when no file is there. The look-up
// takes no handle, so it works when the examined file took the last one.
// A name with a wildcard is never looked up: the first match could be
// another file.
std::optional<std::uint32_t> length_at_name(const char* name) {
  for (const char* at = name; *at != '\0'; ++at) {
    if (*at == '*' || *at == '?') {
      return std::nullopt;
    }
  }
  // The transfer area starts over the command tail in the program segment
  // prefix; the tail was read at start and is not read again.
  std::uint8_t found[found_file_size] = {};
  Registers area;
  area.dx = near_offset(found);
  call_dos(function::set_transfer_area, area);
  Registers registers;
  constexpr std::uint16_t read_only_hidden_system = 0x07;
  registers.cx = read_only_hidden_system;
  registers.dx = near_offset(name);
  if (call_dos(function::find_first, registers) != 0) {
    return std::nullopt;
  }
  std::uint32_t length = 0;
  std::memcpy(&length, found + found_length_offset, sizeof length);
  return length;
}

// The DOS version, the major number in the high byte and the minor in the
// low, so that versions compare as numbers.
std::uint16_t full_version() {
  Registers registers;
  call_dos(function::version, registers);
  return static_cast<std::uint16_t>((registers.al() << 8) | registers.ah());
}

// Puts on the disk what DOS holds of the file behind `handle`, its
// directory entry included, so that a look-up of its name finds its length:
// function 68h from DOS 3.30 on, else a duplicate of the handle closed,
// which commits on every DOS. A move of the pointer by 0 comes first:
// DOSBox holds a file's writes in a buffer of its own that only a move or a
// read empties, and its commit does not. Gives whether the commit was made.
bool commit_file(std::uint16_t handle) {
  Registers move;
  move.ax = static_cast<std::uint8_t>(SeekOrigin::current);
  move.bx = handle;
  call_dos(function::move_pointer, move);
  constexpr std::uint16_t first_commit_version = 0x031E;  // 3.30
  Registers commit;
  commit.bx = handle;
  if (full_version() >= first_commit_version && call_dos(function::commit, commit) == 0) {
    return true;
  }
  Registers duplicate;
  duplicate.bx = handle;
  if (call_dos(function::duplicate, duplicate) != 0) {
    return false;
  }
  Registers close;
  close.bx = duplicate.ax;
  return call_dos(function::close, close) == 0;
}

}  // namespace

void DosHost::remember_name(std::uint16_t handle, const char* name) {
  if (handle < handle_limit) {
    const std::size_t size = std::strlen(name) + 1;
    names_[handle].reset(static_cast<char*>(std::memcpy(new char[size], name, size)));
  }
}

// The pointer goes back to its place by way of the largest position:
// DOSBox reads a block into a buffer of its own on a move to the end, and a
// read after the cut would be given the cut bytes from it, were the move
// back one inside that block.
bool DosHost::name_finds_the_length(std::uint16_t handle) {
  if (handle >= handle_limit || !names_[handle] || report_uncommitted_) {
    return false;
  }
  std::uint32_t place = 0;
  std::uint32_t length = 0;
  std::uint32_t away = 0;
  if (move_pointer(handle, SeekOrigin::current, 0, place) != 0 ||
      move_pointer(handle, SeekOrigin::end, 0, length) != 0 ||
      move_pointer(handle, SeekOrigin::start, largest_position, away) != 0 ||
      move_pointer(handle, SeekOrigin::start, static_cast<std::int32_t>(place), place) != 0) {
    return false;
  }
  return length_at_name(names_[handle].get()) == length;
}

std::uint8_t DosHost::dos_version() { return static_cast<std::uint8_t>(full_version() >> 8); }

DosError DosHost::create(const char* name, std::uint16_t attribute, std::uint16_t& handle) {
  Registers registers;
  registers.cx = attribute;
  const DosError error = give_handle(function::create, name, registers, handle);
  if (error == 0) {
    remember_name(handle, name);
  }
  return error;
}

DosError DosHost::open(const char* name, std::uint8_t mode, std::uint16_t& handle) {
  Registers registers;
  registers.ax = mode;
  const DosError error = give_handle(function::open, name, registers, handle);
  if (error == 0) {
    remember_name(handle, name);
  }
  return error;
}

void DosHost::close(std::uint16_t handle) {
  Registers registers;
  registers.bx = handle;
  call_dos(function::close, registers);
  if (handle < handle_limit) {
    names_[handle].reset();
  }
}

DosError DosHost::read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                       std::uint16_t& moved) {
  return transfer(function::read, handle, near_area(area), count, moved);
}

DosError DosHost::write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                        std::uint16_t& moved) {
  if (count == 0 && !name_finds_the_length(handle)) {
    return dos_error::access_denied;
  }
  return transfer(function::write, handle, near_area(area), count, moved);
}

DosError DosHost::move_pointer(std::uint16_t handle, SeekOrigin origin, std::int32_t offset,
                               std::uint32_t& new_position) {
  Registers registers;
  registers.ax = static_cast<std::uint8_t>(origin);
  registers.bx = handle;
  const auto distance = static_cast<std::uint32_t>(offset);
  registers.cx = static_cast<std::uint16_t>(distance >> 16);
  registers.dx = static_cast<std::uint16_t>(distance & 0xFFFFu);
  const DosError error = call_dos(function::move_pointer, registers);
  if (error == 0) {
    // A FAT32 file may reach 4 GiB; the DOS side's positions are signed 32-bit.
    const std::uint32_t position = (std::uint32_t{registers.dx} << 16) | registers.ax;
    constexpr auto largest = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    new_position = position > largest ? largest : position;
  }
  return error;
}

std::optional<BiosKey> DosHost::read_key() {
  Registers registers;  // AH 00h: wait for a key and take it
  interrupt_16(&registers);
  return BiosKey{registers.al(), registers.ah()};
}

KeyStatus DosHost::key_status() {
  Registers registers;
  registers.ax = 0x0100;  // AH 01h: is a key waiting? ZF clear when one is
  interrupt_16(&registers);
  return registers.zero() ? KeyStatus::none : KeyStatus::waiting;
}

std::uint16_t DosHost::mouse_presses(std::uint16_t button) {
  Registers registers;
  registers.ax = 0x0005;  // button press data: BX the count
  registers.bx = button;
  interrupt_33(&registers);
  return registers.bx;
}

DosError DosHost::read_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                           std::uint16_t& moved) {
  return transfer(function::read, handle, area, count, moved);
}

DosError DosHost::write_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                            std::uint16_t& moved) {
  return transfer(function::write, handle, area, count, moved);
}

void DosHost::copy_from_far(FarAddress from, std::uint8_t* to, std::uint16_t count) {
  far_copy(data_segment(), near_offset(to), from.segment, from.offset, count);
}

void DosHost::copy_to_far(const std::uint8_t* from, FarAddress to, std::uint16_t count) {
  far_copy(to.segment, to.offset, data_segment(), near_offset(from), count);
}

std::string DosHost::command_tail() {
  // DOS keeps the tail at 81h, ended by a carriage return within 127 bytes.
  char stored[command_tail_capacity];
  far_copy(data_segment(), near_offset(stored), psp_segment, command_tail_offset,
           command_tail_capacity);
  std::string tail;
  for (const char c : stored) {
    if (c == '\r') {
      break;
    }
    tail.push_back(c);
  }
  tail.push_back('\r');
  return tail;
}

void DosHost::write_console(const char* bytes, std::size_t count) {
  // A write of 0 bytes would cut a redirected output file at its pointer.
  if (count != 0) {
    std::uint16_t moved = 0;
    transfer(function::write, console_handle, near_area(bytes), static_cast<std::uint16_t>(count),
             moved);
  }
}

// On a device, the text before a closing CR LF goes out in runs between its
// control bytes, each of which is written as "?". To a file, each write is
// committed, so that a look-up of the file's name finds its length (see the
// cut); a write that could not be committed refuses every cut after it.
void DosHost::console_write(std::string_view bytes) {
  const bool device = (console_information & character_device) != 0;
  const char* run = bytes.data();
  const char* const end = run + bytes.size();
  const char* const text_end = device && bytes.ends_with("\r\n") ? end - 2 : end;
  for (const char* at = run; device && at < text_end; ++at) {
    if (is_control(*at)) {
      write_console(run, static_cast<std::size_t>(at - run));
      write_console("?", 1);
      run = at + 1;
    }
  }
  write_console(run, static_cast<std::size_t>(end - run));
  if (!device && !commit_file(console_handle)) {
    report_uncommitted_ = true;
  }
}

void DosHost::end_program() {
  Registers registers;  // AL 0: exit status 0
  call_dos(function::terminate, registers);
  __builtin_unreachable();
}

}  // namespace platform::dos

std::unique_ptr<platform::DosServices> platform::make_native_host(int /*argc*/,
                                                                  const char* const* /*argv*/) {
  return std::make_unique<dos::DosHost>();
}
