// Recognises a file whose entry point holds the packer's entry code.
#include "doslib/doslib.h"
#include "driver/header_words.h"
#include "driver/run.h"
#include "driver/state.h"
#include "driver/steps.h"

namespace {

constexpr FilePosition header_paragraphs_position = 9;  // offset 8
constexpr FilePosition entry_point_position = 21;       // offset 14h: IP, then CS
constexpr std::int16_t paragraph_shift = 4;             // paragraphs of 16 bytes
constexpr std::uint8_t packer_signature[] = {0x8C, 0xC0, 0x05, 0x10, 0x00, 0x0E, 0x1F};

}  // namespace

void detect_packer() {
  file_seek(state.file_handle, header_paragraphs_position);
  read_bytes(2);
  const std::int16_t header_paragraphs = buffer_signed_word(0);
  file_seek(state.file_handle, entry_point_position);
  read_bytes(4);
  const std::uint16_t entry_ip = buffer_word(0);
  const std::int16_t entry_cs = buffer_signed_word(2);

  // Between -1048575 and 1114080: nothing overflows.
  FilePosition entry_position = std::int32_t{header_paragraphs} + entry_cs;
  shift_left_long(entry_position, paragraph_shift);
  entry_position += std::int32_t{entry_ip} + 1;

  // The 7 bytes are examined only when two more bytes of the file follow
  // them. A position before the file's start is treated like one beyond its
  // end: there is nothing there to read.
  if (entry_position < 1 || entry_position + 7 >= state.file_length) {
    return;
  }
  file_seek(state.file_handle, entry_position);
  read_bytes(sizeof packer_signature);
  if (buffer_holds(packer_signature)) {
    write_line("   Processed by EXEPACK");
    state.packed_flag = true;
  }
}
