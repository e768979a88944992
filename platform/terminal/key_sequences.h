// The keys a terminal sends, US layout, as BIOS scan codes: the printable
// characters, and the escape sequences of the cursor, editing and function
// keys.
#pragma once

#include <array>
#include <cstdint>

namespace platform::terminal {

namespace scan {
constexpr std::uint8_t esc = 0x01;
constexpr std::uint8_t ctrl_2 = 0x03;
constexpr std::uint8_t backspace = 0x0E;
constexpr std::uint8_t tab = 0x0F;
constexpr std::uint8_t enter = 0x1C;
constexpr std::uint8_t f1 = 0x3B;
constexpr std::uint8_t f2 = 0x3C;
constexpr std::uint8_t f3 = 0x3D;
constexpr std::uint8_t f4 = 0x3E;
constexpr std::uint8_t f5 = 0x3F;
constexpr std::uint8_t f6 = 0x40;
constexpr std::uint8_t f7 = 0x41;
constexpr std::uint8_t f8 = 0x42;
constexpr std::uint8_t f9 = 0x43;
constexpr std::uint8_t f10 = 0x44;
constexpr std::uint8_t f11 = 0x85;
constexpr std::uint8_t f12 = 0x86;
constexpr std::uint8_t home = 0x47;
constexpr std::uint8_t up = 0x48;
constexpr std::uint8_t page_up = 0x49;
constexpr std::uint8_t left = 0x4B;
constexpr std::uint8_t right = 0x4D;
constexpr std::uint8_t end = 0x4F;
constexpr std::uint8_t down = 0x50;
constexpr std::uint8_t page_down = 0x51;
constexpr std::uint8_t insert = 0x52;
constexpr std::uint8_t del = 0x53;
}  // namespace scan

// Scan codes of the printable characters from blank (20h) to tilde (7Eh).
constexpr std::array<std::uint8_t, 95> printable_scan_codes = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};
static_assert(printable_scan_codes.size() == 0x7E - 0x20 + 1);

// A sequence that ends in a letter: CSI A, SS3 P, ...
struct LetterKey {
  std::uint8_t letter;
  std::uint8_t scan_code;
  bool ss3_only = false;  // a key after SS3 alone (CSI P is no F1)
};

// CSI or SS3, then the letter (with a modifier "1;5" between, after CSI).
constexpr LetterKey letter_keys[] = {
    {'A', scan::up},       {'B', scan::down},     {'C', scan::right},    {'D', scan::left},
    {'H', scan::home},     {'F', scan::end},      {'Z', scan::tab},  // Shift+Tab
    {'P', scan::f1, true}, {'Q', scan::f2, true}, {'R', scan::f3, true}, {'S', scan::f4, true},
};

// CSI [ letter: the Linux console's F1-F5.
constexpr LetterKey linux_console_keys[] = {
    {'A', scan::f1}, {'B', scan::f2}, {'C', scan::f3}, {'D', scan::f4}, {'E', scan::f5},
};

// A sequence that ends in "~" after a number (with a modifier ";5" after
// it), or in "$" as rxvt ends the shifted keys: CSI 3 ~ is Delete.
struct NumberKey {
  unsigned number;
  std::uint8_t scan_code;
};

constexpr NumberKey numbered_keys[] = {
    {1, scan::home},      {2, scan::insert}, {3, scan::del}, {4, scan::end}, {5, scan::page_up},
    {6, scan::page_down}, {7, scan::home},   {8, scan::end},  // rxvt's Home and End
    {11, scan::f1},       {12, scan::f2},    {13, scan::f3}, {14, scan::f4}, {15, scan::f5},
    {17, scan::f6},       {18, scan::f7},    {19, scan::f8}, {20, scan::f9}, {21, scan::f10},
    {23, scan::f11},      {24, scan::f12},
};

}  // namespace platform::terminal
