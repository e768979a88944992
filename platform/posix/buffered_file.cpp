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
#include <limits>
#include <vector>

#include "platform/large_buffer.h"

namespace platform::posix {
namespace {

HostError last_error() { return errno; }

// What lseek gives for a place past the largest off_t. POSIX asks for
// EOVERFLOW, and the BSDs and macOS give it, as does glibc where off_t has 32
// bits; Linux adds in 64 bits, where the sum wraps below 0, and gives EINVAL.
#ifdef __linux__
constexpr HostError place_overflow = sizeof(off_t) >= sizeof(std::int64_t) ? EINVAL : EOVERFLOW;
#else
constexpr HostError place_overflow = EOVERFLOW;
#endif

// The place `offset` bytes from `base` (0 or a file pointer, never below 0),
// as lseek works it out; 0, or the error it fails with, leaving `place` alone.
HostError place_from(off_t base, off_t offset, off_t& place) {
  if (offset > 0 && base > std::numeric_limits<off_t>::max() - offset) {
    return place_overflow;
  }
  if (base + offset < 0) {
    return EINVAL;
  }
  place = base + offset;
  return 0;
}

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

void BufferedFile::place_pointer(off_t place) {
  if (window_held_ && place >= window_start_ &&
      place <= window_start_ + static_cast<off_t>(window_filled_)) {
    window_used_ = static_cast<std::size_t>(place - window_start_);
  } else {
    window_held_ = false;
    window_start_ = place;
    window_used_ = 0;
  }
}

// POSIX lets a signal interrupt a read before it moves a byte; such a read is
// made again. A short count is kept as it is: reading on could fail in bytes
// that nobody asked for.
ssize_t BufferedFile::read_host(std::uint8_t* area, std::size_t count, off_t place) {
  ssize_t n = 0;
  do {
    n = host_read_(file_.get(), area, count, place);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    digests_.note(place, area, static_cast<std::size_t>(n));
  }
  return n;
}

void BufferedFile::note_every_byte() {
  std::vector<std::uint8_t> chunk(window_size);
  off_t place = 0;
  for (;;) {
    const ssize_t n = read_host(chunk.data(), chunk.size(), place);
    if (n == 0) {
      return;
    }
    if (n < 0) {
      digests_.note_unreadable();
      return;
    }
    place += n;
  }
}

// Moves the window to start at the file pointer, with the bytes not yet read
// at its front, and fills the rest with one host read. Without memory for a
// window nothing is read ahead.
bool BufferedFile::refill_window() {
  if (window_held_) {
    const std::size_t kept = unread_in_window();
    std::memmove(window_.get(), window_.get() + window_used_, kept);
    window_filled_ = kept;
  } else {
    if (!window_) {
      window_.reset(allocate_window());
      if (!window_) {
        return false;
      }
    }
    window_filled_ = 0;
    window_held_ = true;
  }
  window_start_ = pointer();
  window_used_ = 0;
  const ssize_t n = read_host(window_.get() + window_filled_, window_size - window_filled_,
                              window_start_ + static_cast<off_t>(window_filled_));
  if (n < 0) {
    return false;
  }
  window_filled_ += static_cast<std::size_t>(n);
  return true;
}

// Reads as if there were no window: one host read at the file pointer.
HostError BufferedFile::read_unbuffered(std::uint8_t* area, std::size_t count, std::size_t& moved) {
  window_held_ = false;
  const ssize_t n = read_host(area, count, pointer());
  if (n < 0) {
    return last_error();
  }
  place_pointer(pointer() + static_cast<off_t>(n));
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
    // are given back (zeros take their place, and the read gives the window
    // up) and the memory kept. (Where the page size does not divide the
    // window's place, madvise refuses, which costs memory only.)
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
  window_held_ = false;
  std::size_t total = 0;
  while (total < count) {
    const ssize_t n =
        ::pwrite(file_.get(), area + total, count - total, pointer() + static_cast<off_t>(total));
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
  digests_.forget_written(pointer(), total);
  place_pointer(pointer() + static_cast<off_t>(total));
  moved = total;
  return 0;
}

HostError BufferedFile::truncate_here() {
  window_held_ = false;
  if (::ftruncate(file_.get(), pointer()) != 0) {
    return last_error();
  }
  digests_.forget_past(pointer());
  return 0;
}

// A move that fails gives the window up, as does one that leaves it: reads
// through a handle whose move was refused must reach the checks that refuse
// them, not the window. A move from the end gives it up too: the length just
// learnt may be shorter than what the window holds.
HostError BufferedFile::seek(off_t offset, int whence, off_t& position) {
  off_t target = 0;
  HostError error = 0;
  switch (whence) {
    case SEEK_SET:
      error = place_from(0, offset, target);
      break;
    case SEEK_CUR:
      error = place_from(pointer(), offset, target);
      break;
    case SEEK_END: {
      // The length the file has now, which another program may have
      // changed: the one call a move makes.
      window_held_ = false;
      const off_t length = ::lseek(file_.get(), 0, SEEK_END);
      error = length < 0 ? last_error() : place_from(length, offset, target);
      break;
    }
    default:
      error = EINVAL;
      break;
  }
  if (error != 0) {
    window_held_ = false;
    return error;
  }
  place_pointer(target);
  position = target;
  return 0;
}

}  // namespace platform::posix
