// The offer to cut a file that a transfer enlarged back to its declared length.
#include "doslib/doslib.h"
#include "driver/run.h"
#include "driver/state.h"
#include "driver/steps.h"

namespace {

constexpr std::uint16_t right_checksum = 0xFFFF;

// Whether a right checksum vouches for every byte up to the declared length
// and for none beyond it. With a negative page count (a page count of 0 and a
// last page of more than 512 bytes, say) the checksum covered the whole last
// page from the start of the file, which reaches past the declared length: a
// cut there would remove bytes that were just found intact.
bool checksum_covers_exactly_the_declared_length() {
  return state.whole_pages >= 0 && state.last_page_bytes >= 0;
}

// Cuts the file to its declared length, but only while it has the length it
// was examined with: another program may have shortened or lengthened it
// while the question waited, and a cut must only ever shorten the file that
// was checked. A length that cannot be known (file_size gives the largest
// then) never matches, but for a file of 2 GiB or more, whose length reads
// as the largest too; the host checks on the cut itself that the file is
// still the one it opened, as it was left.
void cut_to_declared_length() {
  FilePosition length_now = 0;
  file_size(state.file_handle, length_now);
  const bool as_examined = length_now == state.file_length;
  if (as_examined) {
    file_set_length(state.file_handle, state.expected_length, state.error_code);
  }
  if (!as_examined || state.error_code != 0) {
    write_line("...Unable to change file size");
  }
}

}  // namespace

void offer_length_adjustment() {
  const bool longer_than_declared = state.expected_length < state.file_length;
  if (!longer_than_declared || state.checksum_sum != right_checksum ||
      !checksum_covers_exactly_the_declared_length()) {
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
    cut_to_declared_length();
  }
  finish();
}
