// The software interrupts of DOS, the BIOS keyboard and the mouse driver,
// made with a block of registers (platform/dos/start.S), and the far copy.
#pragma once

#include <cstdint>

namespace platform::dos {

// The segment of the program's code, data and stack (tiny model).
inline std::uint16_t data_segment() {
  std::uint16_t segment = 0;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// The 16-bit offset of `address` in the program's segment.
inline std::uint16_t near_offset(const void* address) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

// What an interrupt is given and what it gives back. DS and ES start as the
// program's segment; flags hold what the interrupt returned.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t ds = data_segment();
  std::uint16_t es = data_segment();
  std::uint16_t flags = 0;

  [[nodiscard]] bool carry() const { return (flags & 0x0001u) != 0; }
  [[nodiscard]] bool zero() const { return (flags & 0x0040u) != 0; }
  [[nodiscard]] std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFFu); }
  [[nodiscard]] std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
};

extern "C" {
void interrupt_21(Registers* registers);  // DOS
void interrupt_16(Registers* registers);  // BIOS keyboard
void interrupt_33(Registers* registers);  // mouse driver

// Copies `count` bytes, byte by byte towards higher addresses; each offset
// wraps inside its segment.
void far_copy(std::uint16_t to_segment, std::uint16_t to_offset, std::uint16_t from_segment,
              std::uint16_t from_offset, std::uint16_t count);

// The program segment prefix, as DOS gave it at entry.
extern std::uint16_t psp_segment;

// IOCTL's device information of handle 1, as the start-up code found it
// once each of handles 0-2 that was closed had been given NUL; 0 (a file)
// when none could be.
extern std::uint16_t console_information;
}

// Bit 7 of IOCTL's device information: a character device (the console, NUL,
// a printer, a serial line), not a file on a disk.
inline constexpr std::uint16_t character_device = 0x0080;

// Makes DOS function `function` (AH) with `registers`; on failure (carry set)
// gives DOS's error number from AX, else 0.
inline std::uint16_t call_dos(std::uint8_t function, Registers& registers) {
  registers.ax = static_cast<std::uint16_t>((registers.ax & 0x00FFu) | (function << 8));
  interrupt_21(&registers);
  return registers.carry() ? registers.ax : std::uint16_t{0};
}

}  // namespace platform::dos
