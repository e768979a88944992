// Reads ahead in windows of 64 KiB and keeps the file pointer exact across
// seeks, writes and truncation. A read that needs more than the window holds
// costs one host read; if that fails, the request is read again on its own, so
// that only a failure in the bytes asked for is reported. A large read is
// always one host read of its own.
#include "platform/posix/buffered_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/large_buffer.h"

namespace platform::posix {
namespace {

HostError last_error() { return errno; }

// The window of one file at a time: pages of the program's own zeroed data,
// which come with the program, so that the run that reads one file makes no
// mapping, no page tables and no removal for its window (a mapping of its own
// made a run on a 50 KB program 3 % slower). Aligned to a page, and a whole
// number of pages, so that nothing else shares its pages.
MZPROBE_LARGE_BUFFER alignas(4096) std::uint8_t program_window[BufferedFile::window_size];
bool program_window_taken = false;

// A window for a file; null when there is no memory for one.
std::uint8_t* allocate_window() {
  if (!program_window_taken) {
    program_window_taken = true;
    return program_window;
  }
  constexpr std::size_t size = BufferedFile::window_size;
  // An anonymous mapping takes no file: -1 is the descriptor it is given.
  // cppcheck-suppress invalidFunctionArg
  void* window = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return window == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(window);
}

}  // namespace

void BufferedFile::ReleaseWindow::operator()(std::uint8_t* window) const {
  if (window == program_window) {
    program_window_taken = false;
  } else {
    ::munmap(window, window_size);
  }
}

void BufferedFile::close() {
  file_.reset();
  window_held_ = false;
  window_.reset();  // so that the next file to read ahead can take the program's
}

HostError BufferedFile::drop_window() {
  if (!window_held_) {
    return 0;
  }
  window_held_ = false;
  if (window_used_ != window_filled_ &&
      ::lseek(file_.fd(), window_start_ + off_t(window_used_), SEEK_SET) < 0) {
    return last_error();
  }
  return 0;
}

// POSIX lets a signal interrupt a read before it moves a byte; such a read is
// made again. A short count is kept as it is: reading on could fail in bytes
// that nobody asked for.
ssize_t BufferedFile::read_host(std::uint8_t* area, std::size_t count) {
  ssize_t n = 0;
  do {
    n = host_read_(file_.fd(), area, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Moves the window to start at the file pointer, with the bytes not yet read
// at its front, and fills the rest with one host read. After a failed read the
// descriptor's offset is no longer known; the caller sets it. Without memory
// for a window nothing is read ahead.
bool BufferedFile::refill_window() {
  if (window_held_) {
    const off_t start = logical_position();
    const std::size_t kept = unread_in_window();
    std::memmove(window_.get(), window_.get() + window_used_, kept);
    window_start_ = start;
    window_filled_ = kept;
  } else {
    if (!window_) {
      window_.reset(allocate_window());
      if (!window_) {
        return false;
      }
    }
    const off_t start = ::lseek(file_.fd(), 0, SEEK_CUR);
    if (start < 0) {
      return false;
    }
    window_start_ = start;
    window_filled_ = 0;
    window_held_ = true;
  }
  window_used_ = 0;
  const ssize_t n = read_host(window_.get() + window_filled_, window_size - window_filled_);
  if (n < 0) {
    return false;
  }
  window_filled_ += static_cast<std::size_t>(n);
  return true;
}

// Reads as if there were no window: one host read at the file pointer. The
// descriptor's offset is set whenever a window was held, even where it would
// already be right, since a failed fill may have moved it.
HostError BufferedFile::read_unbuffered(std::uint8_t* area, std::size_t count, std::size_t& moved) {
  if (window_held_) {
    window_held_ = false;
    if (::lseek(file_.fd(), logical_position(), SEEK_SET) < 0) {
      return last_error();
    }
  }
  const ssize_t n = read_host(area, count);
  if (n < 0) {
    return last_error();
  }
  moved = static_cast<std::size_t>(n);
  return 0;
}

HostError BufferedFile::read_past_window(std::uint8_t* area, std::size_t count,
                                         std::size_t& moved) {
  if (count == 0) {
    moved = 0;  // nothing asked: no host read, as with a window held
    return 0;
  }
  if (count >= direct_read_size) {
    // The read below needs the window's place in memory, not its bytes: they
    // are given back and the window kept. (Where the page size does not
    // divide the window's place, madvise refuses, which costs memory only.)
    if (window_) {
      static_cast<void>(::madvise(window_.get(), window_size, MADV_DONTNEED));
    }
    return read_unbuffered(area, count, moved);
  }
  // A request whose fill failed goes to the host as it is, since the failure
  // may lie only in the bytes read ahead past it.
  if (!refill_window()) {
    return read_unbuffered(area, count, moved);
  }
  const std::size_t n = std::min(count, unread_in_window());
  std::memcpy(area, window_.get() + window_used_, n);
  window_used_ += n;
  moved = n;
  return 0;
}

HostError BufferedFile::write(const std::uint8_t* area, std::size_t count, std::size_t& moved) {
  if (const HostError error = drop_window(); error != 0) {
    return error;
  }
  std::size_t total = 0;
  while (total < count) {
    const ssize_t n = ::write(file_.fd(), area + total, count - total);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (total > 0) {
        break;  // what was written stands: a short write, as DOS shows a full disk
      }
      return last_error();
    }
    if (n == 0) {
      break;
    }
    total += static_cast<std::size_t>(n);
  }
  moved = total;
  return 0;
}

HostError BufferedFile::truncate_here() {
  if (const HostError error = drop_window(); error != 0) {
    return error;
  }
  const off_t here = ::lseek(file_.fd(), 0, SEEK_CUR);
  if (here < 0 || ::ftruncate(file_.fd(), here) != 0) {
    return last_error();
  }
  return 0;
}

HostError BufferedFile::seek(off_t offset, int whence, off_t& position) {
  if (window_held_ && whence != SEEK_END) {
    // A move within the window only moves the place in it.
    const off_t target = whence == SEEK_CUR ? logical_position() + offset : offset;
    if (target >= window_start_ && target <= window_start_ + off_t(window_filled_)) {
      window_used_ = static_cast<std::size_t>(target - window_start_);
      position = target;
      return 0;
    }
  }
  if (const HostError error = drop_window(); error != 0) {
    return error;
  }
  const off_t result = ::lseek(file_.fd(), offset, whence);
  if (result < 0) {
    return last_error();
  }
  position = result;
  return 0;
}

}  // namespace platform::posix
