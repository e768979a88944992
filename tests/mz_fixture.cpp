// MZ files built in code for tests.
#include "tests/mz_fixture.h"

#include <stdexcept>

namespace {

constexpr std::size_t checksum_offset = 0x12;

void put_word(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  if (offset + 1 < bytes.size()) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFFu);
    bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
  }
}

std::uint16_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

std::vector<std::uint8_t> make_mz(const MzHeader& header, std::size_t length) {
  std::vector<std::uint8_t> bytes(length, 0);
  for (std::size_t i = 0x40; i < length; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFFu);
  }
  if (length >= 2) {
    bytes[0] = 'M';
    bytes[1] = 'Z';
  }
  put_word(bytes, 0x02, header.last_page_bytes);
  put_word(bytes, 0x04, header.page_count);
  put_word(bytes, 0x08, header.header_paragraphs);
  put_word(bytes, 0x14, header.entry_ip);
  put_word(bytes, 0x16, header.entry_cs);
  put_word(bytes, 0x3C, header.new_header_offset & 0xFFFFu);
  put_word(bytes, 0x3E, header.new_header_offset >> 16);
  return bytes;
}

void put_bytes(std::vector<std::uint8_t>& bytes, std::size_t offset,
               std::initializer_list<std::uint8_t> values) {
  for (const std::uint8_t value : values) {
    bytes.at(offset++) = value;
  }
}

DeclaredPages declared_pages(const std::vector<std::uint8_t>& bytes) {
  const auto last_page_bytes = static_cast<std::int16_t>(word_at(bytes, 2));
  const auto page_count = static_cast<std::int16_t>(word_at(bytes, 4));
  const auto whole_pages =
      last_page_bytes != 0 ? static_cast<std::int16_t>(page_count - 1) : page_count;
  return {last_page_bytes, whole_pages, whole_pages * 512 + last_page_bytes};
}

void put_packer_code(std::vector<std::uint8_t>& bytes, std::size_t offset) {
  put_bytes(bytes, offset, {0x8C, 0xC0, 0x05, 0x10, 0x00, 0x0E, 0x1F});
}

std::vector<std::uint8_t> with_packer_code(std::vector<std::uint8_t> bytes, std::size_t offset) {
  put_packer_code(bytes, offset);
  return bytes;
}

std::vector<std::uint8_t> with_bytes(std::vector<std::uint8_t> bytes, std::size_t offset,
                                     std::initializer_list<std::uint8_t> values) {
  put_bytes(bytes, offset, values);
  return bytes;
}

std::vector<std::uint8_t> with_right_checksum(std::vector<std::uint8_t> bytes) {
  set_right_checksum(bytes);
  return bytes;
}

void set_right_checksum(std::vector<std::uint8_t>& bytes) {
  const auto [last_page_bytes, whole_pages, length] = declared_pages(bytes);
  const std::size_t blocks_end = whole_pages > 0 ? static_cast<std::size_t>(whole_pages) * 512 : 0;
  const std::size_t last = last_page_bytes > 0 ? static_cast<std::size_t>(last_page_bytes) : 0;
  if (blocks_end + last > bytes.size() || blocks_end + last < checksum_offset + 2) {
    throw std::logic_error("the declared part must lie in the file and hold the checksum word");
  }
  std::vector<std::uint8_t> declared;
  std::size_t at = 0;
  for (int page = 0; page < whole_pages; ++page, at += 512) {
    declared.insert(declared.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 512));
  }
  if (last > 0) {
    declared.insert(declared.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + last));
    if (last % 2 != 0) {
      declared.push_back(0);
    }
  }
  declared[checksum_offset] = 0;
  declared[checksum_offset + 1] = 0;
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < declared.size(); i += 2) {
    sum = static_cast<std::uint16_t>(sum + word_at(declared, i));
  }
  put_word(bytes, checksum_offset, static_cast<std::uint16_t>(0xFFFFu - sum));
}
