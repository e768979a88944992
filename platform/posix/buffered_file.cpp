// Reads ahead in windows of 32 KiB and keeps the file pointer exact across
// seeks, writes and truncation.
#include "platform/posix/buffered_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::posix {
namespace {

DosError last_error() { return static_cast<DosError>(errno); }

}  // namespace

void BufferedFile::close() {
  file_.reset();
  window_held_ = false;
}

DosError BufferedFile::drop_window() {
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

// POSIX does not promise to read every byte at once: a signal may cut a read
// short or interrupt it, so this retries until the window is full or the file ends.
DosError BufferedFile::fill_window() {
  if (window_.empty()) {
    window_.resize(window_size);
  }
  const off_t start =
      window_held_ ? window_start_ + off_t(window_filled_) : ::lseek(file_.fd(), 0, SEEK_CUR);
  if (start < 0) {
    return last_error();
  }
  std::size_t filled = 0;
  while (filled < window_size) {
    const ssize_t n = ::read(file_.fd(), window_.data() + filled, window_size - filled);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      window_held_ = false;
      return last_error();
    }
    if (n == 0) {
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  window_start_ = start;
  window_filled_ = filled;
  window_used_ = 0;
  window_held_ = true;
  return 0;
}

DosError BufferedFile::read(std::uint8_t* area, std::size_t count, std::size_t& moved) {
  std::size_t total = 0;
  while (total < count) {
    if (!window_held_ || window_used_ == window_filled_) {
      if (const DosError error = fill_window(); error != 0) {
        return error;
      }
      if (window_filled_ == 0) {
        break;  // the end of the file
      }
    }
    const std::size_t n = std::min(count - total, window_filled_ - window_used_);
    std::memcpy(area + total, window_.data() + window_used_, n);
    window_used_ += n;
    total += n;
  }
  moved = total;
  return 0;
}

DosError BufferedFile::write(const std::uint8_t* area, std::size_t count, std::size_t& moved) {
  if (const DosError error = drop_window(); error != 0) {
    return error;
  }
  std::size_t total = 0;
  while (total < count) {
    const ssize_t n = ::write(file_.fd(), area + total, count - total);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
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

DosError BufferedFile::truncate_here() {
  if (const DosError error = drop_window(); error != 0) {
    return error;
  }
  const off_t here = ::lseek(file_.fd(), 0, SEEK_CUR);
  if (here < 0 || ::ftruncate(file_.fd(), here) != 0) {
    return last_error();
  }
  return 0;
}

DosError BufferedFile::seek(off_t offset, int whence, off_t& position) {
  if (window_held_ && whence != SEEK_END) {
    // A move within the window only moves the place in it.
    const off_t target = whence == SEEK_CUR ? logical_position() + offset : offset;
    if (target >= window_start_ && target <= window_start_ + off_t(window_filled_)) {
      window_used_ = static_cast<std::size_t>(target - window_start_);
      position = target;
      return 0;
    }
  }
  if (const DosError error = drop_window(); error != 0) {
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
