// The offer to cut a file that a transfer enlarged back to its declared length.
#include "doslib/doslib.h"
#include "driver/run.h"
#include "driver/state.h"
#include "driver/steps.h"

namespace {

constexpr std::uint16_t right_checksum = 0xFFFF;

}  // namespace

void offer_length_adjustment() {
  // A file cannot be cut to a length below 0, so a header that declares one
  // gets no question.
  const bool longer_than_declared = state.expected_length < state.file_length;
  if (!longer_than_declared || state.checksum_sum != right_checksum || state.expected_length < 0) {
    finish();
  }
  write_text("   File is longer than expected.  Adjust length (Y/N)? ");
  state.answer.assign(1, ' ');
  std::uint8_t allowed_keys[] = {'Y', 'N'};
  const CountedString allowed{sizeof allowed_keys, allowed_keys};
  const CountedString answer{static_cast<std::uint16_t>(state.answer.size()),
                             reinterpret_cast<std::uint8_t*>(state.answer.data())};
  key_choice(allowed, answer);
  write_line(state.answer);
  if (state.answer == "Y") {
    file_set_length(state.file_handle, state.expected_length, state.error_code);
    if (state.error_code != 0) {
      write_line("...Unable to change file size");
    }
  }
  finish();
}
