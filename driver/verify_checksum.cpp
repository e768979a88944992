// The header checksum: the words of the declared length must add up to FFFFh.
#include "doslib/doslib.h"
#include "driver/header_words.h"
#include "driver/run.h"
#include "driver/state.h"
#include "driver/steps.h"

namespace {

constexpr std::uint16_t page_size = 512;
constexpr std::uint16_t right_checksum = 0xFFFF;
constexpr FilePosition first_byte = 1;

}  // namespace

void verify_checksum() {
  if (state.packed_flag) {
    return;
  }
  file_seek(state.file_handle, first_byte);
  state.transfer_buffer.length = page_size;
  for (std::int32_t block_number = 1; block_number <= state.whole_pages; ++block_number) {
    guarded_read();
    word_sum(state.transfer_buffer, state.checksum_sum);
  }
  if (state.last_page_bytes < 0) {
    // A last page of a negative size cannot be summed, so the declared part
    // cannot be shown intact: the verdict is a bad checksum, and the sum is
    // cleared so that no later step can take it for a right one.
    state.checksum_sum = 0;
  } else if (state.last_page_bytes > 0) {
    const auto last_part = static_cast<std::uint16_t>(state.last_page_bytes);
    read_bytes(last_part);
    if (last_part % 2 != 0) {
      // The last declared byte is the low half of a final word whose high half is 0.
      state.transfer_buffer.bytes[last_part] = 0;
      state.transfer_buffer.length = static_cast<std::uint16_t>(last_part + 1);
    }
    word_sum(state.transfer_buffer, state.checksum_sum);
  }
  write_line(state.checksum_sum == right_checksum ? "   Checksum is ok"
                                                  : "   Bad checksum: patched or damaged file");
}
