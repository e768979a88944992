// Moving the file pointer, and the routines built on it: position, size and
// set length. Positions given and taken here are 1-based.
#include <limits>

#include "doslib/doslib.h"
#include "platform/dos_services.h"

namespace {

using platform::SeekOrigin;

// 32-bit two's-complement arithmetic, as the 16-bit register pairs do it:
// overflow wraps instead of being undefined.
std::int32_t wrapping_add(std::int32_t value, std::uint32_t addend) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + addend);
}

std::uint32_t move(FileHandle handle, SeekOrigin origin, std::int32_t offset) {
  std::uint32_t new_position = 0;
  platform::services().move_pointer(handle, origin, offset, new_position);
  return new_position;
}

}  // namespace

void file_seek(const FileHandle& handle, const FilePosition& position) {
  move(handle, SeekOrigin::start, wrapping_add(position, 0xFFFFFFFFu));
}

void file_seek_record(const FileHandle& handle, const std::uint16_t& record_length,
                      const std::uint16_t& record) {
  const auto index = static_cast<std::uint16_t>(record - 1u);
  const std::uint32_t offset = std::uint32_t{index} * record_length;
  move(handle, SeekOrigin::start, static_cast<std::int32_t>(offset));
}

void file_seek_relative(const FileHandle& handle, const FilePosition& delta) {
  if (delta >= 0) {
    move(handle, SeekOrigin::current, delta);
    return;
  }
  const std::uint32_t magnitude = 0u - static_cast<std::uint32_t>(delta);
  const std::uint32_t here = move(handle, SeekOrigin::current, 0);
  move(handle, SeekOrigin::start, static_cast<std::int32_t>(here - magnitude));
}

void file_seek_end(const FileHandle& handle) { move(handle, SeekOrigin::end, 0); }

void file_position(const FileHandle& handle, FilePosition& position) {
  position = wrapping_add(static_cast<std::int32_t>(move(handle, SeekOrigin::current, 0)), 1);
}

void file_size(const FileHandle& handle, FilePosition& length) {
  const std::uint32_t here = move(handle, SeekOrigin::current, 0);
  std::uint32_t end = 0;
  if (platform::services().move_pointer(handle, SeekOrigin::end, 0, end) != 0) {
    // The length cannot be known. It is taken as the largest, so that no
    // verdict is given on a length of 0; and the pointer is not set back, so
    // that the host fails the next transfer until the pointer is moved again.
    length = std::numeric_limits<FilePosition>::max();
    return;
  }
  length = static_cast<FilePosition>(end);
  move(handle, SeekOrigin::start, static_cast<std::int32_t>(here));
}

void file_set_length(const FileHandle& handle, const FilePosition& length, ErrorCode& error) {
  platform::DosServices& dos = platform::services();
  std::uint32_t new_position = 0;
  platform::DosError dos_error = dos.move_pointer(handle, SeekOrigin::start, length, new_position);
  if (dos_error == 0) {
    // A write of zero bytes makes the file end at the pointer.
    std::uint16_t moved = 0;
    dos_error = dos.write(handle, nullptr, 0, moved);
  }
  error = static_cast<ErrorCode>(dos_error);
}
