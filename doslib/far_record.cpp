// Copies fixed-length records between a transfer buffer and a segment of far
// memory. Offsets wrap at 65536, so a record never leaves its segment's window.
#include "doslib/doslib.h"
#include "platform/dos_services.h"

namespace {

// Where record `record` of `length` bytes begins.
platform::FarAddress locate(std::uint16_t segment, std::uint16_t offset, std::uint16_t record,
                            std::uint16_t length) {
  const auto index = static_cast<std::uint16_t>(record - 1u);
  return {segment, static_cast<std::uint16_t>(offset + std::uint32_t{index} * length)};
}

}  // namespace

void far_get_record(const std::uint16_t& segment, const std::uint16_t& offset,
                    const std::uint16_t& record, const TransferBuffer& buffer) {
  platform::services().copy_from_far(locate(segment, offset, record, buffer.length), buffer.bytes,
                                     buffer.length);
}

void far_put_record(const std::uint16_t& segment, const std::uint16_t& offset,
                    const std::uint16_t& record, const TransferBuffer& buffer) {
  platform::services().copy_to_far(buffer.bytes, locate(segment, offset, record, buffer.length),
                                   buffer.length);
}
