// KEYS.EXE: puts keys into the BIOS keyboard buffer (INT 16h function 05h),
// so that the program run after it in the same session finds them typed
// ahead. Each word of the command tail is one key as four hexadecimal
// digits, the scan code then the character code: 1559 is y, 2E03 Ctrl-C,
// 3B00 F1. The buffer holds 15 keys. Ends with status 1 when a word is no
// key or a key does not fit, else 0.
#include <string>

#include "platform/dos/dos_host.h"
#include "platform/dos/interrupts.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Stores the key that `word` spells; false when it spells none or the buffer is full.
bool store_key(const std::string& word) {
  if (word.size() != 4) {
    return false;
  }
  unsigned key = 0;
  for (const char c : word) {
    const int digit = hex_digit(c);
    if (digit < 0) {
      return false;
    }
    key = key * 16 + static_cast<unsigned>(digit);
  }
  platform::dos::Registers registers;
  registers.ax = 0x0500;
  registers.cx = static_cast<std::uint16_t>(key);
  platform::dos::interrupt_16(&registers);
  return registers.al() == 0;
}

}  // namespace

int main() {
  platform::dos::DosHost host;
  const std::string tail = host.command_tail();
  std::string word;
  for (const char c : tail) {
    if (c == ' ' || c == '\r') {
      if (!word.empty() && !store_key(word)) {
        return 1;
      }
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  return 0;
}
