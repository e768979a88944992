// Sets the header checksum of an MZ executable that a DOS build has just
// linked, so that the words of the length its header declares add up to
// FFFFh and the tool, examining the program, says "   Checksum is ok". The
// sum is the tool's own: the library's word sum over the declared pages, the
// last one padded to an even length with a zero byte.
//
// Usage: set_checksum FILE
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "doslib/doslib.h"

namespace {

constexpr std::size_t page_size = 512;
constexpr std::size_t checksum_offset = 0x12;

std::uint16_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The length the header's page fields declare, as the tool reads them; -1
// for a negative last page, whose checksum the tool never finds right.
std::int32_t declared_length(const std::vector<std::uint8_t>& bytes) {
  const auto last_page_bytes = static_cast<std::int16_t>(word_at(bytes, 2));
  if (last_page_bytes < 0) {
    return -1;
  }
  const auto page_count = static_cast<std::int16_t>(word_at(bytes, 4));
  const std::int32_t whole_pages = last_page_bytes != 0 ? page_count - 1 : page_count;
  return whole_pages * static_cast<std::int32_t>(page_size) + last_page_bytes;
}

// The word sum of the declared part, which is the whole of `bytes`.
std::uint16_t declared_sum(std::vector<std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) {
    bytes.push_back(0);
  }
  std::uint16_t sum = 0;
  for (std::size_t at = 0; at < bytes.size(); at += page_size) {
    const std::size_t part = bytes.size() - at < page_size ? bytes.size() - at : page_size;
    word_sum(CountedString{static_cast<std::uint16_t>(part), bytes.data() + at}, sum);
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: set_checksum FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> bytes;
  std::array<char, 4096> block{};
  while (in.read(block.data(), block.size()) || in.gcount() > 0) {
    bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
  }
  // Only a read that reached the file's end read it whole.
  if (in.bad() || !in.eof()) {
    std::fprintf(stderr, "set_checksum: %s: cannot read it\n", argv[1]);
    return 1;
  }
  if (bytes.size() < 0x40 || declared_length(bytes) != static_cast<std::int32_t>(bytes.size())) {
    std::fprintf(stderr, "set_checksum: %s: the header does not declare the file's length\n",
                 argv[1]);
    return 1;
  }
  bytes[checksum_offset] = 0;
  bytes[checksum_offset + 1] = 0;
  const auto checksum = static_cast<std::uint16_t>(0xFFFFu - declared_sum(bytes));
  bytes[checksum_offset] = static_cast<std::uint8_t>(checksum & 0xFFu);
  bytes[checksum_offset + 1] = static_cast<std::uint8_t>(checksum >> 8);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "set_checksum: %s: cannot write it\n", argv[1]);
    return 1;
  }
  return 0;
}
