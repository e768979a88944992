// Copies fixed-length records between a transfer buffer and a segment of far
// memory. Offsets wrap at 65536, so a record never leaves its segment's window.
#include "doslib/doslib.h"
#include "platform/dos_services.h"

namespace {

struct RecordPlace {
  std::uint8_t* window;  // first byte of the segment
  std::uint16_t offset;  // the record's first byte within the window
};

RecordPlace locate(std::uint16_t segment, std::uint16_t offset, std::uint16_t record,
                   std::uint16_t length) {
  const auto index = static_cast<std::uint16_t>(record - 1u);
  const auto record_offset = static_cast<std::uint16_t>(offset + std::uint32_t{index} * length);
  return {platform::dos().far_memory().data() + std::size_t{segment} * 16, record_offset};
}

std::uint8_t& at(const RecordPlace& place, std::uint16_t i) {
  return place.window[static_cast<std::uint16_t>(place.offset + i)];
}

}  // namespace

void far_get_record(const std::uint16_t& segment, const std::uint16_t& offset,
                    const std::uint16_t& record, const TransferBuffer& buffer) {
  const RecordPlace place = locate(segment, offset, record, buffer.length);
  for (std::uint16_t i = 0; i < buffer.length; ++i) {
    buffer.bytes[i] = at(place, i);
  }
}

void far_put_record(const std::uint16_t& segment, const std::uint16_t& offset,
                    const std::uint16_t& record, const TransferBuffer& buffer) {
  const RecordPlace place = locate(segment, offset, record, buffer.length);
  for (std::uint16_t i = 0; i < buffer.length; ++i) {
    at(place, i) = buffer.bytes[i];
  }
}
