// Blocks of far memory from DOS.
#include "tests/dos/memory_blocks.h"

#include "platform/dos/interrupts.h"

namespace platform::dos {

DosError allocate_paragraphs(std::uint16_t paragraphs, std::uint16_t& segment) {
  Registers registers;
  registers.bx = paragraphs;
  const DosError error = call_dos(0x48, registers);
  // `segment` keeps the caller's value on failure, since AX holds a segment only when the call
  // succeeds.
  if (error == 0) {
    segment = registers.ax;
  }
  return error;
}

DosError free_paragraphs(std::uint16_t segment) {
  Registers registers;
  // DOS takes the block's segment in ES here.
  registers.es = segment;
  return call_dos(0x49, registers);
}

}  // namespace platform::dos
