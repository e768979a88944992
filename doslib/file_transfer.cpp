// Reads and writes at the file pointer: one DOS call per transfer, none for
// a transfer of zero bytes.
#include "doslib/doslib.h"
#include "platform/dos_services.h"

namespace {

// Writes the byte count and the error code of a finished transfer.
void report_transfer(platform::DosError dos_error, std::uint16_t moved, std::uint16_t asked,
                     std::uint16_t& bytes_moved, ErrorCode& error) {
  if (dos_error != 0) {
    bytes_moved = 0;
    error = static_cast<ErrorCode>(dos_error);
    return;
  }
  bytes_moved = moved;
  error = moved == asked ? ErrorCode{0} : short_transfer;
}

// Makes the DOS call `call` for a transfer of `count` bytes and reports it;
// makes none for 0 bytes. A write of 0 bytes would make DOS cut the file, so
// none reaches DOS from here.
template <typename DosCall>
void transfer(std::uint16_t count, std::uint16_t& bytes_moved, ErrorCode& error,
              const DosCall& call) {
  if (count == 0) {
    return;
  }
  std::uint16_t moved = 0;
  const platform::DosError dos_error = call(moved);
  report_transfer(dos_error, moved, count, bytes_moved, error);
}

void read_into(FileHandle handle, std::uint8_t* area, std::uint16_t count,
               std::uint16_t& bytes_read, ErrorCode& error) {
  transfer(count, bytes_read, error, [&](std::uint16_t& moved) {
    return platform::services().read(handle, area, count, moved);
  });
}

void write_from(FileHandle handle, const std::uint8_t* area, std::uint16_t count,
                std::uint16_t& bytes_written, ErrorCode& error) {
  transfer(count, bytes_written, error, [&](std::uint16_t& moved) {
    return platform::services().write(handle, area, count, moved);
  });
}

}  // namespace

void file_read(const FileHandle& handle, const TransferBuffer& buffer, std::uint16_t& bytes_read,
               ErrorCode& error) {
  read_into(handle, buffer.bytes, buffer.length, bytes_read, error);
}

void file_write(const FileHandle& handle, const TransferBuffer& buffer,
                std::uint16_t& bytes_written, ErrorCode& error) {
  write_from(handle, buffer.bytes, buffer.length, bytes_written, error);
}

void file_read_bytes(const FileHandle& handle, std::uint8_t* const& address,
                     const std::uint16_t& count, std::uint16_t& bytes_read, ErrorCode& error) {
  read_into(handle, address, count, bytes_read, error);
}

void file_write_bytes(const FileHandle& handle, const std::uint8_t* const& address,
                      const std::uint16_t& count, std::uint16_t& bytes_written, ErrorCode& error) {
  write_from(handle, address, count, bytes_written, error);
}

void file_read_far(const FileHandle& handle, const std::uint16_t& segment,
                   const std::uint16_t& offset, const std::uint16_t& count,
                   std::uint16_t& bytes_read, ErrorCode& error) {
  transfer(count, bytes_read, error, [&](std::uint16_t& moved) {
    return platform::services().read_far(handle, {segment, offset}, count, moved);
  });
}

void file_write_far(const FileHandle& handle, const std::uint16_t& segment,
                    const std::uint16_t& offset, const std::uint16_t& count,
                    std::uint16_t& bytes_written, ErrorCode& error) {
  transfer(count, bytes_written, error, [&](std::uint16_t& moved) {
    return platform::services().write_far(handle, {segment, offset}, count, moved);
  });
}
