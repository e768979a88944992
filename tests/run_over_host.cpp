// The tool run over a host's files with scripted keys and console.
#include "tests/run_over_host.h"

#include <utility>

#include "driver/run.h"

namespace {

// Thrown by end_program, so that the run unwinds back to RunOverHost::run.
struct RunEnded {};

}  // namespace

std::string RunOverHost::run(const std::string& tail, platform::BiosKey key) {
  tail_ = tail;
  key_ = key;
  const platform::ScopedServices installed(*this);
  try {
    ::run();
  } catch (const RunEnded&) {
    // the one way the run ends here
  }
  return console_;
}

platform::DosError RunOverHost::move_pointer(std::uint16_t handle, platform::SeekOrigin origin,
                                             std::int32_t offset, std::uint32_t& new_position) {
  if (key_read_ && refuse_moves_to_the_end_ && origin == platform::SeekOrigin::end) {
    return platform::dos_error::seek_error;
  }
  return host_.move_pointer(handle, origin, offset, new_position);
}

std::optional<platform::BiosKey> RunOverHost::read_key() {
  if (key_wait_act_) {
    std::exchange(key_wait_act_, nullptr)();
  }
  key_read_ = true;
  return std::exchange(key_, std::nullopt);
}

platform::KeyStatus RunOverHost::key_status() {
  return key_ ? platform::KeyStatus::waiting : platform::KeyStatus::never;
}

void RunOverHost::end_program() { throw RunEnded{}; }
