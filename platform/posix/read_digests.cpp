// Digests of the host reads of a handle, and their check against the file.
#include "platform/posix/read_digests.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace platform::posix {
namespace {

constexpr std::uint64_t prime_1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t prime_2 = 0xC2B2AE3D27D4EB4FULL;

std::uint64_t word_at(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t mixed(std::uint64_t lane, std::uint64_t word) {
  return std::rotl(lane + word * prime_2, 31) * prime_1;
}

}  // namespace

// Four independent lanes over 32-byte blocks, then the words and bytes left.
std::uint64_t digest_of(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t lanes[4] = {prime_1, prime_2, 0, prime_1 ^ prime_2};
  std::size_t at = 0;
  for (; at + 32 <= count; at += 32) {
    lanes[0] = mixed(lanes[0], word_at(bytes + at));
    lanes[1] = mixed(lanes[1], word_at(bytes + at + 8));
    lanes[2] = mixed(lanes[2], word_at(bytes + at + 16));
    lanes[3] = mixed(lanes[3], word_at(bytes + at + 24));
  }
  std::uint64_t digest = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) +
                         std::rotl(lanes[3], 18) + count;
  for (; at + 8 <= count; at += 8) {
    digest = mixed(digest, word_at(bytes + at));
  }
  for (; at < count; ++at) {
    digest = mixed(digest, bytes[at]);
  }
  return digest ^ (digest >> 29);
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
