// The driver's program-wide state.
#include "driver/state.h"

#include "platform/large_buffer.h"

DriverState state;
MZPROBE_LARGE_BUFFER std::array<std::uint8_t, transfer_capacity> transfer_bytes;

void reset_state() {
  state = DriverState{};
  state.transfer_buffer.bytes = transfer_bytes.data();
}
