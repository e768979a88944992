// The run: banner, file name, open, the examination steps in their fixed
// order, and the one way out.
#include "driver/run.h"

#include "doslib/doslib.h"
#include "driver/command_line.h"
#include "driver/state.h"
#include "driver/steps.h"

namespace {

constexpr std::string_view banner = "MZPROBE 1.0  Copyright (c) 2026 the mzprobe developers";
constexpr std::uint16_t access_read_write = 2;
constexpr std::uint16_t sharing_deny_write = 2;

void open_file() {
  // DOS takes the name up to a zero byte; the copy is not needed afterwards.
  std::string zero_terminated = state.file_name;
  zero_terminated.push_back('\0');
  const CountedString name{static_cast<std::uint16_t>(state.file_name.size()),
                           reinterpret_cast<std::uint8_t*>(zero_terminated.data())};
  file_open(name, access_read_write, sharing_deny_write, state.file_handle, state.error_code);
  state.file_is_open = state.error_code == 0;
  if (!state.file_is_open) {
    write_line("...Unable to open file");
    finish();
  }
}

}  // namespace

void guarded_read() {
  file_read(state.file_handle, state.transfer_buffer, state.bytes_read, state.error_code);
  if (state.error_code != 0) {
    write_line("...Unable to read file");
    finish();
  }
}

void read_bytes(std::uint16_t length) {
  state.transfer_buffer.length = length;
  guarded_read();
}

void finish() {
  if (state.file_is_open) {
    file_close(state.file_handle);
  }
  end_program();
}

void run() {
  reset_state();
  write_line(banner);
  write_line("");
  std::string tail;
  read_command_tail(tail);
  normalise_file_name(tail);
  if (state.file_name.empty()) {
    show_usage();
  }
  complete_file_name();
  write_line(state.file_name);
  open_file();
  check_header();
  detect_packer();
  if (!state.packed_flag) {
    detect_windows();
  }
  report_length();
  verify_checksum();
  offer_length_adjustment();
}
