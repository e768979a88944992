// Digests of the host reads of a handle, and their check against the file.
#include "platform/posix/read_digests.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace platform::posix {
namespace {

std::uint64_t word_at(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ULL;

}  // namespace

// Fletcher's sums in 64 bits over eight lanes of words: each lane adds its
// words (`sums`) and adds up those sums (`weighted`), which gives every word
// a weight by its place, so that a change, or two words swapped, changes the
// digest. Adds alone, in independent lanes, cost less than the copy that
// read the bytes; the lanes are mixed once at the end.
std::uint64_t digest_of(const std::uint8_t* bytes, std::size_t count) {
  constexpr std::size_t lanes = 8;
  std::uint64_t sums[lanes] = {};
  std::uint64_t weighted[lanes] = {};
  std::size_t at = 0;
  for (; at + lanes * 8 <= count; at += lanes * 8) {
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      sums[lane] += word_at(bytes + at + lane * 8);
      weighted[lane] += sums[lane];
    }
  }
  std::uint64_t digest = count;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    digest = (std::rotl(digest, 23) ^ sums[lane]) * golden;
    digest = (std::rotl(digest, 23) ^ weighted[lane]) * golden;
  }
  for (; at < count; ++at) {
    digest = (std::rotl(digest, 23) ^ bytes[at]) * golden;
  }
  return digest ^ (digest >> 31);
}

void ReadDigests::forget_written(off_t place, std::size_t count) {
  const off_t end = place + static_cast<off_t>(count);
  std::erase_if(reads_, [place, end](const Kept& kept) {
    return kept.place < end && place < kept.place + static_cast<off_t>(kept.count);
  });
}

void ReadDigests::forget_past(off_t length) {
  std::erase_if(reads_, [length](const Kept& kept) {
    return kept.place + static_cast<off_t>(kept.count) > length;
  });
}

int ReadDigests::unchanged(int fd, Read read_at, bool& same) const {
  if (unreadable_) {
    same = false;
    return 0;
  }
  std::size_t longest = 0;
  for (const Kept& kept : reads_) {
    longest = std::max(longest, kept.count);
  }
  std::vector<std::uint8_t> again(longest);
  for (const Kept& kept : reads_) {
    std::size_t got = 0;
    while (got < kept.count) {
      const ssize_t n =
          read_at(fd, again.data() + got, kept.count - got, kept.place + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        return errno;
      }
      if (n == 0) {
        break;  // shorter now
      }
      got += static_cast<std::size_t>(n);
    }
    if (got != kept.count || digest_of(again.data(), got) != kept.digest) {
      same = false;
      return 0;
    }
  }
  same = true;
  return 0;
}

}  // namespace platform::posix
