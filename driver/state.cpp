// The driver's program-wide state.
#include "driver/state.h"

DriverState state;

void reset_state() {
  state = DriverState{};
  state.transfer_buffer.bytes = state.transfer_bytes.data();
}
