// Recognises a program for Microsoft Windows by the "NE" mark of its
// new-executable header.
#include "doslib/doslib.h"
#include "driver/header_words.h"
#include "driver/run.h"
#include "driver/state.h"
#include "driver/steps.h"

namespace {

constexpr FilePosition new_header_offset_position = 61;  // offset 3Ch
constexpr std::int16_t high_word_shift = 16;
constexpr std::uint8_t new_executable_mark[] = {'N', 'E'};

}  // namespace

void detect_windows() {
  file_seek(state.file_handle, new_header_offset_position);
  read_bytes(4);
  std::int32_t high_half = buffer_word(2);
  shift_left_long(high_half, high_word_shift);
  const std::uint32_t new_header_offset = static_cast<std::uint32_t>(high_half) + buffer_word(0);

  // Exact numbers: an offset near the top of the range gives a large
  // position that fails the test; it never wraps to a small one.
  const std::int64_t new_header_position = std::int64_t{new_header_offset} + 1;
  if (new_header_position + 2 >= state.file_length) {
    return;
  }
  file_seek(state.file_handle, static_cast<FilePosition>(new_header_position));
  read_bytes(sizeof new_executable_mark);
  if (buffer_holds(new_executable_mark)) {
    write_line("   Runs under Microsoft Windows");
    finish();
  }
}
