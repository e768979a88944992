// An open host file with a read-ahead window, as DOS keeps buffers of its own:
// small reads and seeks within what was read ahead cost no system call. The
// window is only a cache: every call succeeds or fails as it would without it.
// The file pointer is kept here, not in the descriptor: reads and writes name
// their place (pread, pwrite), the cut is made at it, and a move from the
// start or from the file pointer is worked out here; only a move from the end
// asks the system, for the file's length as it is now. The descriptor's own
// offset is never used, so no call is spent keeping it in step.
// What each host read gave is kept as a digest (read_digests.h), so that a
// cut can first make sure that the bytes examined are still in the file.
// Each call gives 0 or the errno value of the system call that failed.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/posix/host_errors.h"
#include "platform/posix/host_file.h"
#include "platform/posix/read_digests.h"

namespace platform::posix {

class BufferedFile {
 public:
  // The read the host file is read with, at a place given: the system's, or
  // one that the tests make fail on chosen bytes.
  using HostRead = ssize_t (*)(int fd, void* buffer, std::size_t count, off_t place);

  BufferedFile() = default;
  explicit BufferedFile(HostFile file, HostRead host_read = ::pread)
      : file_(std::move(file)), host_read_(host_read) {}

  [[nodiscard]] bool is_open() const { return file_.is_open(); }
  [[nodiscard]] int descriptor() const { return file_.get(); }
  // Goes on through `file`, another descriptor of the same file, and closes
  // the one it had; the pointer, the window and the digests stay.
  void replace_descriptor(HostFile file) { file_ = std::move(file); }

  // The read-ahead window: large enough that a long file takes few host reads,
  // small enough to stay in the L2 cache with the transfer buffer.
  static constexpr std::size_t window_size = 64 * 1024;
  // A request this large goes to the host as it is, and the window's memory is
  // given back first: the window would hold little besides the request's own
  // bytes, and both would be resident at once.
  static constexpr std::size_t direct_read_size = window_size / 4;

  // Reads up to `count` bytes at the file pointer; `moved` is the number read,
  // as many as one host read at the file pointer would give.
  HostError read(std::uint8_t* area, std::size_t count, std::size_t& moved) {
    if (read_from_window(area, count)) {
      moved = count;
      return 0;
    }
    return read_past_window(area, count, moved);
  }

  // Copies all `count` bytes at the file pointer from the window, without a
  // call, when it holds them; false, having done nothing, when it does not or
  // when `count` is 0 or a direct read. A window is held only after a read
  // and is given up by every write, cut and move that fails or leaves it, and
  // by every move from the end, so bytes served here are always ones a read
  // of this file may give.
  bool read_from_window(std::uint8_t* area, std::size_t count) {
    if (!window_held_ || count == 0 || count > unread_in_window() || count >= direct_read_size) {
      return false;
    }
    std::memcpy(area, window_.get() + window_used_, count);
    window_used_ += count;
    return true;
  }

  // Writes `count` bytes at the file pointer; `moved` is the number written.
  // A failure after some bytes were written is no error: it leaves a short write.
  HostError write(const std::uint8_t* area, std::size_t count, std::size_t& moved);

  // Makes the file end at the file pointer; past the end, that lengthens it.
  HostError truncate_here();

  // Moves the file pointer as lseek does, and fails as lseek fails: a place
  // before the start is EINVAL, one past the largest off_t is what lseek
  // gives for it. `position` is the new place; on failure the pointer stays
  // where it was and `position` is not written. The file system is not asked
  // about a place from the start or the pointer, so one past the largest file
  // it can hold is taken where its lseek might refuse it: a read there gives
  // nothing, and a write or a cut fails.
  HostError seek(off_t offset, int whence, off_t& position);

  // Reads the whole file as it is now for its digests alone (the pointer and
  // the window stay), so that a later check sees a change in any byte of it,
  // examined or not. A read that fails leaves every later check failed.
  void note_every_byte();

  // Whether every byte read from the host, but for those this file wrote or
  // cut since, reads the same now (`same`).
  HostError read_bytes_unchanged(bool& same) const {
    return digests_.unchanged(file_.get(), host_read_, same);
  }

 private:
  // Gives a window back to where it came from (see allocate_window).
  struct ReleaseWindow {
    void operator()(std::uint8_t* window) const;
  };

  // The file pointer is window_start_ + window_used_, a window held or not.
  // While one is held the pointer lies in it, at most window_filled_ bytes
  // from its start, and a read from it moves window_used_ alone.
  [[nodiscard]] off_t pointer() const { return window_start_ + static_cast<off_t>(window_used_); }
  [[nodiscard]] std::size_t unread_in_window() const {
    return window_held_ ? window_filled_ - window_used_ : 0;
  }
  // Puts the file pointer at `place`, giving the window up unless it holds it.
  void place_pointer(off_t place);
  HostError read_past_window(std::uint8_t* area, std::size_t count, std::size_t& moved);
  bool refill_window();
  HostError read_unbuffered(std::uint8_t* area, std::size_t count, std::size_t& moved);
  ssize_t read_host(std::uint8_t* area, std::size_t count, off_t place);

  HostFile file_;
  HostRead host_read_ = ::pread;
  // Pages of its own, so that the kernel copies into it at full speed and so
  // that its pages can be given back, leaving nothing resident; taken at the
  // first fill and never cleared, so that only the pages a fill reaches
  // become resident.
  std::unique_ptr<std::uint8_t[], ReleaseWindow> window_;
  off_t window_start_ = 0;
  std::size_t window_filled_ = 0;
  std::size_t window_used_ = 0;
  bool window_held_ = false;
  ReadDigests digests_;
};

}  // namespace platform::posix
