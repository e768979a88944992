// What a handle read from its file, kept as digests of each host read, so
// that a cut can tell whether the bytes examined are still those bytes: a
// program that rewrote them where the file's times are whole seconds, or
// where no lease keeps writers out, leaves length and times as they were.
// A digest is a checksum, not a seal: it tells a change from another
// program's work, and any program that may write the file could damage it
// anyway.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::posix {

// A 64-bit digest of `count` bytes, cheap beside the copy that read them.
std::uint64_t digest_of(const std::uint8_t* bytes, std::size_t count);

class ReadDigests {
 public:
  // The host read `count` bytes at `place`.
  void note(off_t place, const std::uint8_t* bytes, std::size_t count) {
    if (count > 0) {
      reads_.push_back({place, count, digest_of(bytes, count)});
    }
  }
  // A read of the file failed: what it would have given cannot be checked,
  // and no check finds the file unchanged.
  void note_unreadable() { unreadable_ = true; }
  // This host wrote `count` bytes at `place`: what was read there is gone.
  void forget_written(off_t place, std::size_t count);
  // This host made the file end at `length`: what was read past it is gone.
  void forget_past(off_t length);

  // Whether every read kept gives the same bytes again through `read_at`, a
  // read of `count` bytes at a place, as pread gives; 0, or the errno
  // value of a read that failed.
  using Read = ssize_t (*)(int fd, void* buffer, std::size_t count, off_t place);
  int unchanged(int fd, Read read_at, bool& same) const;

 private:
  struct Kept {
    off_t place;
    std::size_t count;
    std::uint64_t digest;
  };
  std::vector<Kept> reads_;
  bool unreadable_ = false;
};

}  // namespace platform::posix
