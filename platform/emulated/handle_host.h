// An emulating host whose files sit on the shared handle table: the write
// with its cut check and the move of the file pointer, the same on every
// such host (POSIX, Windows, the web page), over a few calls of the host's
// own on the file a handle holds (`OpenFile`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/dos_services.h"
#include "platform/emulated/emulating_host.h"
#include "platform/emulated/file_stamp.h"
#include "platform/emulated/handle_table.h"

namespace platform::emulated {

template <typename OpenFile>
class HandleHost : public EmulatingHost {
 public:
  void close(std::uint16_t handle) override { files_.close(handle); }

  // A write of zero bytes, the cut, is the one write that can damage another
  // program's work: it is made only on the file as this host left it.
  DosError write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                 std::uint16_t& moved) override {
    typename Handles::Entry* entry = nullptr;
    if (const DosError error = files_.for_write(handle, entry); error != 0) {
      return error;
    }
    OpenFile& file = entry->file;
    if (count == 0 && !Handles::is_as_left(*entry, stamp_of_open_file(file), stamp_of_name(file))) {
      return dos_error::access_denied;
    }
    const DosError error = count == 0 ? cut_here(file) : write_data(file, area, count, moved);
    files_.note_own_change(*entry, stamp_of_open_file(file));
    if (error == 0 && count == 0) {
      moved = 0;
    }
    return error;
  }

  DosError move_pointer(std::uint16_t handle, SeekOrigin origin, std::int32_t offset,
                        std::uint32_t& new_position) override {
    typename Handles::Entry* entry = files_.find(handle);
    if (entry == nullptr) {
      return dos_error::invalid_handle;
    }
    std::int64_t position = 0;
    const DosError error = seek(entry->file, origin, offset, position);
    return Handles::note_move(*entry, error, position, new_position);
  }

 protected:
  using Handles = HandleTable<OpenFile>;

  explicit HandleHost(std::string command_tail) : EmulatingHost(std::move(command_tail)) {}

  // The host's own calls on `file`. Each gives 0 or the DOS error it met.
  // Writes all `count` bytes (fewer only where the file takes no more);
  // `moved` is the number written, set only on success.
  virtual DosError write_data(OpenFile& file, const std::uint8_t* area, std::uint16_t count,
                              std::uint16_t& moved) = 0;
  // Makes the file end at its pointer.
  virtual DosError cut_here(OpenFile& file) = 0;
  // Moves the pointer; gives its new place, in bytes from the start, in `position`.
  virtual DosError seek(OpenFile& file, SeekOrigin origin, std::int32_t offset,
                        std::int64_t& position) = 0;
  // The stamp of the file open in `file`, and of the file its name leads to
  // now; nothing where it cannot be known.
  virtual std::optional<FileStamp> stamp_of_open_file(const OpenFile& file) = 0;
  virtual std::optional<FileStamp> stamp_of_name(const OpenFile& file) = 0;

  Handles files_;
};

}  // namespace platform::emulated
