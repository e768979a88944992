// The DOS host: every service is one INT 21h, 16h or 33h call, and a failure
// gives the error number DOS returned, unchanged.
#include <limits>
#include <memory>

#include "platform/dos/dos_host.h"
#include "platform/dos/interrupts.h"
#include "platform/native_host.h"

namespace platform::msdos {
namespace {

namespace function {
constexpr std::uint8_t version = 0x30;
constexpr std::uint8_t create = 0x3C;
constexpr std::uint8_t open = 0x3D;
constexpr std::uint8_t close = 0x3E;
constexpr std::uint8_t read = 0x3F;
constexpr std::uint8_t write = 0x40;
constexpr std::uint8_t move_pointer = 0x42;
constexpr std::uint8_t terminate = 0x4C;
}  // namespace function

constexpr std::uint16_t console_handle = 1;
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

}  // namespace

std::uint8_t DosHost::dos_version() {
  Registers registers;
  call_dos(function::version, registers);
  return registers.al();
}

DosError DosHost::create(const char* name, std::uint16_t attribute, std::uint16_t& handle) {
  Registers registers;
  registers.cx = attribute;
  return give_handle(function::create, name, registers, handle);
}

DosError DosHost::open(const char* name, std::uint8_t mode, std::uint16_t& handle) {
  Registers registers;
  registers.ax = mode;
  return give_handle(function::open, name, registers, handle);
}

void DosHost::close(std::uint16_t handle) {
  Registers registers;
  registers.bx = handle;
  call_dos(function::close, registers);
}

DosError DosHost::read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                       std::uint16_t& moved) {
  return transfer(function::read, handle, near_area(area), count, moved);
}

DosError DosHost::write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                        std::uint16_t& moved) {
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

std::span<std::uint8_t> DosHost::far_memory() { return {}; }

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

void DosHost::console_write(std::string_view bytes) {
  // A write of 0 bytes would cut a redirected output file at its pointer.
  if (bytes.empty()) {
    return;
  }
  std::uint16_t moved = 0;
  transfer(function::write, console_handle, near_area(bytes.data()),
           static_cast<std::uint16_t>(bytes.size()), moved);
}

void DosHost::end_program() {
  Registers registers;  // AL 0: exit status 0
  call_dos(function::terminate, registers);
  __builtin_unreachable();
}

}  // namespace platform::msdos

std::unique_ptr<platform::DosServices> platform::make_native_host(int /*argc*/,
                                                                  const char* const* /*argv*/) {
  return std::make_unique<msdos::DosHost>();
}
