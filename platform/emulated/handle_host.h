// An emulating host whose files sit on the shared handle table: open and
// create on the lowest free handle, read, the write with its cut check, the
// move of the file pointer and close, the same on every such host (POSIX,
// Windows, the web page), over a few calls of the host's own on the file a
// handle holds (`OpenFile`).
#pragma once

#include <concepts>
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
  // Access code 3 is refused, as DOS refuses it. The handle is taken before
  // the name is looked at, so that with none free no file is touched.
  DosError open(const char* name, std::uint8_t mode, std::uint16_t& handle) override {
    if (open_mode::access_of(mode) > open_mode::highest_access) {
      return dos_error::invalid_access_code;
    }
    const std::optional<std::uint16_t> slot = files_.free_handle();
    if (!slot) {
      return dos_error::too_many_open_files;
    }
    OpenFile file;
    std::optional<FileStamp> stamp;
    if (const DosError error = open_file(name, mode, *slot, file, stamp); error != 0) {
      return error;
    }
    handle = files_.adopt(std::move(file), mode, stamp);
    return 0;
  }

  // A created file is open for reading and writing, in compatibility mode.
  DosError create(const char* name, std::uint16_t attribute, std::uint16_t& handle) override {
    if (!files_.free_handle()) {
      return dos_error::too_many_open_files;  // before the file is emptied
    }
    OpenFile file;
    std::optional<FileStamp> stamp;
    if (const DosError error = create_file(name, attribute, file, stamp); error != 0) {
      return error;
    }
    handle = files_.adopt(std::move(file),
                          open_mode::make(open_mode::read_write, open_mode::compatibility), stamp);
    return 0;
  }

  void close(std::uint16_t handle) override { files_.close(handle); }

  // A file that reads ahead (an `OpenFile` with `bool read_ahead(area,
  // count)`, which holds bytes only while its handle may read at a known
  // place) gives the bytes it holds with none of the checks; every other
  // read is made by read_checked.
  DosError read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                std::uint16_t& moved) override {
    if constexpr (reads_ahead) {
      if (typename Handles::Entry* entry = files_.find(handle);
          entry != nullptr && entry->file.read_ahead(area, count)) {
        moved = count;
        return 0;
      }
    }
    return read_checked(handle, area, count, moved);
  }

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

  // The host's own calls. Each gives 0 or the DOS error it met.
  // Opens the existing file `name` with the open mode byte `mode` (whose
  // access code is 0 to 2) into `file`, for the free handle `slot`; gives
  // the file's stamp in `stamp`.
  virtual DosError open_file(const char* name, std::uint8_t mode, std::uint16_t slot,
                             OpenFile& file, std::optional<FileStamp>& stamp) = 0;
  // Creates (or empties) the file `name` with `attribute` into `file`, open
  // for reading and writing; gives its stamp in `stamp`.
  virtual DosError create_file(const char* name, std::uint16_t attribute, OpenFile& file,
                               std::optional<FileStamp>& stamp) = 0;
  // Reads up to `count` bytes at the pointer of `file`: fewer only at its
  // end; `moved` is the number read, set only on success.
  virtual DosError read_data(OpenFile& file, std::uint8_t* area, std::uint16_t count,
                             std::uint16_t& moved) = 0;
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

 private:
  static constexpr bool reads_ahead =
      requires(OpenFile & file, std::uint8_t* area, std::uint16_t count) {
    { file.read_ahead(area, count) } -> std::same_as<bool>;
  };

  // A read with every check of its handle made. Kept out of `read`, so that
  // a read the read-ahead serves saves no registers for it.
  [[gnu::noinline]] DosError read_checked(std::uint16_t handle, std::uint8_t* area,
                                          std::uint16_t count, std::uint16_t& moved) {
    typename Handles::Entry* entry = nullptr;
    if (const DosError error = files_.for_read(handle, entry); error != 0) {
      return error;
    }
    return read_data(entry->file, area, count, moved);
  }
};

}  // namespace platform::emulated
