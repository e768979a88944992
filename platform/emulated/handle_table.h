// The DOS file handles of a host that emulates them (POSIX, Windows, the web
// page, the fake), and the rules every such host keeps alike, over the host's
// own open files (`NativeFile`: movable; closed when destroyed):
// - handles run from first_file_handle to handle_limit - 1, the lowest free
//   one first; a host takes it (free_handle) before an open or a create
//   touches the file, and with none free gives too_many_open_files;
// - a handle that names no open file is invalid_handle; a read through a
//   handle opened for writing only, or a write through one opened for reading
//   only, is access_denied;
// - after a refused move every read and write fails with seek_error until a
//   move succeeds;
// - positions of 2 GiB or more read as 2,147,483,647;
// - a write of zero bytes (the cut) is made only on the file as this host last
//   left it: the host gives the file's stamp now and the stamp of what its
//   name leads to now, and the table compares them with what it kept.
//
// The services over it are made once, in platform/emulated/handle_host.h:
// - open, create: check free_handle() before the file is touched; open the
//   native file; adopt() it with the mode byte and the file's stamp, and give
//   the handle adopt() returns.
// - read, write: for_read() or for_write(), then the native transfer on the
//   entry's file. Before a write of zero bytes, refuse it (access_denied)
//   unless is_as_left(); after any write, note_own_change() with the stamp
//   the file has now.
// - move_pointer: find() (invalid_handle when null), the native move, then
//   note_move() with its error or new position.
// - close: close().
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "platform/dos_services.h"
#include "platform/emulated/file_stamp.h"

namespace platform::emulated {

template <typename NativeFile>
class HandleTable {
 public:
  struct Entry {
    NativeFile file;
    std::uint8_t mode = 0;       // the open mode byte it was opened with
    bool place_unknown = false;  // the last move of its pointer was refused
    // The file as this host last left it; nothing once that cannot be known.
    std::optional<FileStamp> stamp;
  };

  [[nodiscard]] std::optional<std::uint16_t> free_handle() const {
    for (std::uint16_t handle = first_file_handle; handle < handle_limit; ++handle) {
      if (find(handle) == nullptr) {
        return handle;
      }
    }
    return std::nullopt;
  }

  // Puts `file`, opened with `mode`, on the lowest free handle. REQUIRES: one
  // is free, as free_handle said before the file was touched.
  std::uint16_t adopt(NativeFile file, std::uint8_t mode, std::optional<FileStamp> stamp) {
    const std::uint16_t handle = *free_handle();
    slot(handle) = Entry{std::move(file), mode, false, stamp};
    return handle;
  }

  // The entry on `handle`; null when it names no open file.
  Entry* find(std::uint16_t handle) {
    const std::size_t at = index_of(handle);
    return at < entries_.size() && entries_[at] ? &*entries_[at] : nullptr;
  }
  const Entry* find(std::uint16_t handle) const {
    const std::size_t at = index_of(handle);
    return at < entries_.size() && entries_[at] ? &*entries_[at] : nullptr;
  }

  // Closes the native file; a handle that names none is passed over.
  void close(std::uint16_t handle) {
    if (find(handle) != nullptr) {
      slot(handle).reset();
    }
  }

  // The entry a read through `handle` reads, or the error that refuses it.
  DosError for_read(std::uint16_t handle, Entry*& entry) {
    return checked(handle, open_mode::write_only, entry);
  }
  // The entry a write through `handle` writes, or the error that refuses it.
  DosError for_write(std::uint16_t handle, Entry*& entry) {
    return checked(handle, open_mode::read_only, entry);
  }

  // Whether a cut through `entry` may be made: the file open on it (`now`)
  // is as this host last left it, and its name still leads to it (`named`).
  [[nodiscard]] static bool is_as_left(const Entry& entry, const std::optional<FileStamp>& now,
                                       const std::optional<FileStamp>& named) {
    return entry.stamp && now && named && *now == *entry.stamp && named->same_file(*now);
  }

  // A write through `entry` changed its file, which is `now`: every entry on
  // the same file takes that stamp. Without one, the next cut is refused.
  void note_own_change(Entry& entry, const std::optional<FileStamp>& now) {
    entry.stamp = now;
    if (!now) {
      return;
    }
    for (std::optional<Entry>& other : entries_) {
      if (other && other->stamp && other->stamp->same_file(*now)) {
        other->stamp = now;
      }
    }
  }

  // Takes the result of a move of `entry`'s pointer: `error`, or the new
  // `position`, which is given as a DOS position in `new_position`.
  static DosError note_move(Entry& entry, DosError error, std::int64_t position,
                            std::uint32_t& new_position) {
    entry.place_unknown = error != 0;
    if (error == 0) {
      new_position = dos_position(position);
    }
    return error;
  }

  // Positions are 32-bit on the DOS side: a place at 2 GiB or beyond shows as
  // the largest one, never as a wrapped small number.
  static std::uint32_t dos_position(std::int64_t position) {
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::uint32_t>(position < largest ? position : largest);
  }

 private:
  DosError checked(std::uint16_t handle, unsigned refused_access, Entry*& entry) {
    Entry* found = find(handle);
    if (found == nullptr) {
      return dos_error::invalid_handle;
    }
    if (open_mode::access_of(found->mode) == refused_access) {
      return dos_error::access_denied;
    }
    if (found->place_unknown) {
      return dos_error::seek_error;
    }
    entry = found;
    return 0;
  }

  // The place of `handle`'s entry; past the end for a handle below
  // first_file_handle, whose subtraction wraps. Unsigned and as wide as an
  // index, so that the read path checks and indexes with one subtraction.
  static std::size_t index_of(std::uint16_t handle) {
    return std::size_t{handle} - first_file_handle;
  }
  // REQUIRES: `handle` is one that files get.
  std::optional<Entry>& slot(std::uint16_t handle) { return entries_[index_of(handle)]; }

  static constexpr std::size_t file_handle_count = handle_limit - first_file_handle;
  // One per file handle; the standard devices' handles have none.
  std::array<std::optional<Entry>, file_handle_count> entries_;
};

}  // namespace platform::emulated
