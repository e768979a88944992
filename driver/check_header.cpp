// The size and signature tests, the declared length, and its comparison with
// the real length.
#include <string>

#include "doslib/doslib.h"
#include "driver/header_words.h"
#include "driver/run.h"
#include "driver/state.h"
#include "driver/steps.h"

namespace {

constexpr FilePosition smallest_executable = 512;
constexpr std::uint8_t signature[] = {'M', 'Z'};
constexpr std::int16_t page_shift = 9;  // pages of 512 bytes

// A number as the tool writes it: a sign place, the digits, one blank. The
// magnitude is taken in 32 bits (the DOS build has no 64-bit division).
std::string signed_number(std::int32_t value) {
  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::string number(1, value < 0 ? '-' : ' ');
  number.append(std::to_string(magnitude));
  number.push_back(' ');
  return number;
}

}  // namespace

void check_header() {
  file_size(state.file_handle, state.file_length);
  if (state.file_length < smallest_executable) {
    write_line("   Invalid executable (too small)");
    finish();
  }
  read_bytes(6);
  if (!buffer_holds(signature)) {
    write_line("   Invalid executable (bad signature)");
    finish();
  }
  state.last_page_bytes = buffer_signed_word(2);
  const std::int16_t page_count = buffer_signed_word(4);
  // A partly filled last page is counted in page_count; 16-bit arithmetic wraps.
  state.whole_pages = state.last_page_bytes != 0
                          ? static_cast<std::int16_t>(static_cast<std::uint16_t>(page_count) - 1u)
                          : page_count;
  state.expected_length = state.whole_pages;
  shift_left_long(state.expected_length, page_shift);
  state.expected_length += state.last_page_bytes;
}

void report_length() {
  if (state.expected_length > state.file_length) {
    write_text("   Invalid executable (truncated by");
    write_text(signed_number(state.expected_length - state.file_length));
    write_line("bytes)");
    finish();
  }
  if (state.expected_length == state.file_length) {
    write_line("   Size is ok");
  }
}
