// Writes HELLO.EXE, the small DOS program the repository ships as its sample:
// a 64-byte MZ header, nine instructions that print one line through
// DOS function 09h and exit with code 0, and zero padding up to 700 bytes.
// The header checksum is set so that all words of the file add up to FFFFh.
//
// Usage: make_sample OUTPUT
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t file_length = 700;
constexpr std::size_t header_bytes = 64;
constexpr std::size_t page_size = 512;
constexpr std::size_t checksum_offset = 0x12;
constexpr std::string_view message = "MZPROBE sample program ran\r\n$";

void put_word(std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFFu);
  bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
}

std::vector<std::uint8_t> build_program() {
  // The code runs with CS at the start of the load image; the message follows it.
  constexpr std::array<std::uint8_t, 14> code = {
      0x0E,              // push cs
      0x1F,              // pop ds
      0xBA, 0x0E, 0x00,  // mov dx, 000Eh (the message)
      0xB4, 0x09,        // mov ah, 09h (write string)
      0xCD, 0x21,        // int 21h
      0xB8, 0x00, 0x4C,  // mov ax, 4C00h (exit, code 0)
      0xCD, 0x21,        // int 21h
  };
  std::vector<std::uint8_t> bytes(file_length, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  put_word(bytes, 0x02, file_length % page_size);                    // bytes in last page
  put_word(bytes, 0x04, (file_length + page_size - 1) / page_size);  // pages
  put_word(bytes, 0x08, header_bytes / 16);                          // header paragraphs
  const std::size_t image_paragraphs = (file_length - header_bytes + 15) / 16;
  put_word(bytes, 0x0A, 0x20);              // minimum extra paragraphs: room for the stack
  put_word(bytes, 0x0C, 0xFFFF);            // maximum extra paragraphs
  put_word(bytes, 0x0E, image_paragraphs);  // SS just past the image
  put_word(bytes, 0x10, 0x200);             // SP
  put_word(bytes, 0x18, 0x1C);              // relocation table offset (empty table)
  std::size_t at = header_bytes;
  for (const std::uint8_t byte : code) {
    bytes[at++] = byte;
  }
  for (const char c : message) {
    bytes[at++] = static_cast<std::uint8_t>(c);
  }
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    sum = static_cast<std::uint16_t>(sum + (bytes[i] | (bytes[i + 1] << 8)));
  }
  put_word(bytes, checksum_offset, static_cast<std::uint16_t>(0xFFFFu - sum));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fputs("usage: make_sample OUTPUT\n", stderr));
    return 2;
  }
  const std::vector<std::uint8_t> bytes = build_program();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good() ? 0 : 1;
}
