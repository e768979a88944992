// SCREEN.EXE: writes the characters of the text screen (80 by 25, in video
// memory at B800:0000, a character byte and an attribute byte each) to
// standard output, a line for each row with its trailing blanks dropped, so
// that a test sees what a program before it showed on the console.
#include <cstdint>
#include <string>

#include "platform/dos/dos_host.h"
#include "platform/dos/interrupts.h"

namespace {

constexpr std::uint16_t text_screen = 0xB800;
constexpr std::uint16_t columns = 80;
constexpr std::uint16_t rows = 25;

}  // namespace

int main() {
  using namespace platform::dos;
  DosHost host;
  for (std::uint16_t row = 0; row < rows; ++row) {
    std::uint8_t cells[2 * columns];
    far_copy(data_segment(), near_offset(cells), text_screen,
             static_cast<std::uint16_t>(row * 2 * columns), sizeof cells);
    std::string line;
    for (std::uint16_t column = 0; column < columns; ++column) {
      line.push_back(static_cast<char>(cells[2 * column]));
    }
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    host.console_write(line + "\r\n");
  }
  return 0;
}
