// MZ files built in code for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

struct MzHeader {
  std::uint16_t last_page_bytes = 0;     // offset 2
  std::uint16_t page_count = 1;          // offset 4
  std::uint16_t header_paragraphs = 32;  // offset 8
  std::uint16_t entry_ip = 0;            // offset 14h
  std::uint16_t entry_cs = 0;            // offset 16h
  std::uint32_t new_header_offset = 0;   // offset 3Ch
};

// A file of `length` bytes: "MZ" and the header's fields (where the file is
// long enough to hold them), zeros to offset 40h, then a filler pattern that
// holds neither the packer's entry code nor "NE".
std::vector<std::uint8_t> make_mz(const MzHeader& header, std::size_t length);

// Writes `values` from `offset` on.
void put_bytes(std::vector<std::uint8_t>& bytes, std::size_t offset,
               std::initializer_list<std::uint8_t> values);

// The page fields of a header as the tool reads them, and the length they declare.
struct DeclaredPages {
  std::int16_t last_page_bytes;
  std::int16_t whole_pages;
  std::int32_t length;
};

// REQUIRES: `bytes` holds at least the first 6 bytes of a header.
DeclaredPages declared_pages(const std::vector<std::uint8_t>& bytes);

// Writes the packer's 7 bytes of entry code from `offset` on.
void put_packer_code(std::vector<std::uint8_t>& bytes, std::size_t offset);

// `bytes` with the packer's entry code written from `offset` on.
std::vector<std::uint8_t> with_packer_code(std::vector<std::uint8_t> bytes, std::size_t offset);

// `bytes` with `values` written from `offset` on.
std::vector<std::uint8_t> with_bytes(std::vector<std::uint8_t> bytes, std::size_t offset,
                                     std::initializer_list<std::uint8_t> values);

// `bytes` with the checksum word set as set_right_checksum sets it.
std::vector<std::uint8_t> with_right_checksum(std::vector<std::uint8_t> bytes);

// Sets the checksum word at 12h so that the words of the part the header
// declares (whole pages, then the last page padded to even length) add up to
// FFFFh. REQUIRES: that part lies in the file and holds the word at 12h.
void set_right_checksum(std::vector<std::uint8_t>& bytes);
