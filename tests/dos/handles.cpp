// HANDLES.EXE: writes into the file its command tail names what each of
// handles 0-2 is once the start-up code has run, one line each: "NUL", "CON"
// (the console's input or output), "device", "file" or "closed"; so that a
// test sees which handles a launcher's program found closed and was given
// NUL.
#include <cstdint>
#include <string>

#include "platform/dos/dos_host.h"
#include "platform/dos/interrupts.h"

namespace {

constexpr std::uint16_t null_device = 0x0004;  // device information bits
constexpr std::uint16_t console_devices = 0x0003;

std::string what_handle_is(std::uint16_t handle) {
  using namespace platform::dos;
  Registers registers;
  registers.ax = 0x4400;
  registers.bx = handle;
  interrupt_21(&registers);
  if (registers.carry()) {
    return "closed";
  }
  if ((registers.dx & character_device) == 0) {
    return "file";
  }
  if ((registers.dx & null_device) != 0) {
    return "NUL";
  }
  return (registers.dx & console_devices) != 0 ? "CON" : "device";
}

}  // namespace

int main() {
  platform::dos::DosHost host;
  const std::string tail = host.command_tail();
  std::string report;
  for (std::uint16_t handle = 0; handle <= 2; ++handle) {
    report += std::to_string(handle) + " " + what_handle_is(handle) + "\r\n";
  }
  const std::string name = tail.substr(1, tail.size() - 2);  // without the blank and the CR
  std::uint16_t file = 0;
  if (host.create(name.c_str(), 0, file) != 0) {
    return 1;
  }
  std::uint16_t moved = 0;
  host.write(file, reinterpret_cast<const std::uint8_t*>(report.data()),
             static_cast<std::uint16_t>(report.size()), moved);
  host.close(file);
  return 0;
}
