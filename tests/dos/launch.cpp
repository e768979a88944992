// LAUNCH.EXE: runs a program with some of its standard handles closed, as a
// launcher may start one. "LAUNCH 02 MZPROBE.EXE GAME" closes handles 0 and
// 2 and runs MZPROBE.EXE with the tail " GAME"; "-" closes none. A "D" in
// the first word makes the program's opens those of DOS 2, which refuses
// the sharing modes of DOS 3 (tests/dos/dos2_opens.S); an "F" leaves the
// program one free handle, the others taken by NUL, as a launcher that
// holds many files open does. In the
// program's tail each "#" and two hexadecimal digits stand for that byte,
// so that it can hold the control bytes a batch file cannot pass on. Ends
// with the program's exit status, or 255 when it could not be run.
#include <cstdint>
#include <string>

#include "platform/dos/dos_host.h"
#include "platform/dos/interrupts.h"

extern "C" {
std::uint16_t run_program(const char* name, const void* parameters);
void refuse_dos3_open_modes();
void restore_dos_opens();
}

namespace {

// The parameter block of function 4B00h.
struct [[gnu::packed]] ExecParameters {
  std::uint16_t environment = 0;  // 0: a copy of this program's
  std::uint16_t tail_offset = 0;
  std::uint16_t tail_segment = 0;
  std::uint16_t first_fcb_offset = 0;
  std::uint16_t first_fcb_segment = 0;
  std::uint16_t second_fcb_offset = 0;
  std::uint16_t second_fcb_segment = 0;
};

constexpr int not_run = 255;

// The next word of `tail` from `at` on, blanks before it passed over.
std::string next_word(const std::string& tail, std::size_t& at) {
  while (at < tail.size() && tail[at] == ' ') {
    ++at;
  }
  std::string word;
  while (at < tail.size() && tail[at] != ' ' && tail[at] != '\r') {
    word.push_back(tail[at++]);
  }
  return word;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// `text` with each "#HH" made the byte HH.
std::string with_bytes_spelled_out(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
        hex_digit(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

void close_handle(std::uint16_t handle) {
  platform::dos::Registers registers;
  registers.bx = handle;
  platform::dos::call_dos(0x3E, registers);
}

// Opens NUL until no handle is free, then gives the last one back.
void leave_one_handle_free() {
  static const char null_device[] = "NUL";
  std::uint16_t last = 0;
  for (;;) {
    platform::dos::Registers registers;
    registers.ax = 0x0002;
    registers.dx = platform::dos::near_offset(null_device);
    if (platform::dos::call_dos(0x3D, registers) != 0) {
      break;
    }
    last = registers.ax;
  }
  if (last != 0) {
    close_handle(last);
  }
}

}  // namespace

int main() {
  using namespace platform::dos;
  std::string tail;
  {
    DosHost host;
    tail = host.command_tail();
  }
  std::size_t at = 0;
  const std::string handles = next_word(tail, at);
  const std::string program = next_word(tail, at);
  // The rest, up to the CR, is the program's tail: a length byte, the text, CR.
  std::string program_tail(1, '\0');
  program_tail.append(with_bytes_spelled_out(tail.substr(at, tail.size() - 1 - at)));
  program_tail[0] = static_cast<char>(program_tail.size() - 1);
  program_tail.push_back('\r');
  static std::uint8_t empty_fcb[16] = {};
  ExecParameters parameters;
  parameters.tail_offset = near_offset(program_tail.data());
  parameters.tail_segment = data_segment();
  parameters.first_fcb_offset = near_offset(empty_fcb);
  parameters.first_fcb_segment = data_segment();
  parameters.second_fcb_offset = near_offset(empty_fcb);
  parameters.second_fcb_segment = data_segment();
  for (const char c : handles) {
    if (c >= '0' && c <= '2') {
      close_handle(static_cast<std::uint16_t>(c - '0'));
    }
  }
  if (handles.find('F') != std::string::npos) {
    leave_one_handle_free();
  }
  const bool dos2_opens = handles.find('D') != std::string::npos;
  if (dos2_opens) {
    refuse_dos3_open_modes();
  }
  const std::uint16_t error = run_program(program.c_str(), &parameters);
  if (dos2_opens) {
    restore_dos_opens();
  }
  if (error != 0) {
    return not_run;
  }
  Registers status;  // function 4Dh: the exit status in AL
  call_dos(0x4D, status);
  return status.al();
}
