// Writes the files the web page's tests examine, one for each outcome the
// page can show, into DIRECTORY: the tests run the Linux build on the same
// files and compare what both say, byte for byte.
//
// Usage: write_web_fixtures DIRECTORY
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/mz_fixture.h"

namespace {

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> bytes, std::size_t extra) {
  bytes.insert(bytes.end(), extra, 0x1A);
  return bytes;
}

std::vector<std::uint8_t> valid_program() {
  return with_right_checksum(make_mz({.last_page_bytes = 100, .page_count = 3}, 1124));
}

std::vector<std::uint8_t> packed_program() {
  return with_packer_code(make_mz({.page_count = 2}, 1024), 512);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fputs("usage: write_web_fixtures DIRECTORY\n", stderr));
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  const std::vector<std::uint8_t> valid = valid_program();
  std::vector<std::uint8_t> windows = make_mz({.page_count = 2, .new_header_offset = 0x100}, 1024);
  put_bytes(windows, 0x100, {'N', 'E'});
  std::vector<std::uint8_t> text(600, 'x');
  put_bytes(text, 0, {'H', 'e', 'l', 'l', 'o'});

  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {"tiny.exe", make_mz({}, 100)},
      {"readme.exe", text},
      {"packed.exe", packed_program()},
      {"packpad.exe", padded(packed_program(), 512)},
      {"winapp.exe", windows},
      {"short.exe", std::vector<std::uint8_t>(valid.begin(), valid.end() - 24)},
      {"valid.exe", valid},
      {"patched.exe", with_bytes(valid, 700, {0x55})},
      {"padded.exe", padded(valid, 128)},
      {"padbad.exe", padded(with_bytes(valid, 700, {0x55}), 128)},
      {"noext", valid},
      {"My Prog.exe", valid},
      // Only ASCII letters are upper-cased; the others are echoed as they stand.
      {"caf\xC3\xA9.exe", valid},
      // The leading blank is trimmed from the name, which then names no file.
      {" lead.exe", valid},
      // The run reads a backslash as DOS does, as the end of a directory's
      // name: no file by that name can be opened.
      {"a\\b.exe", valid},
      // Names a DOS user could not type, which the native tool opens as they stand.
      {"a:b.exe", valid},
      {".hidden.exe", valid},
      {"prog.exe.", valid},
      {"empty.exe", {}},
      // The largest length a header can declare: 32767 whole pages and a
      // last page of 32767 bytes, padded as a transfer pads it.
      {"largest.exe",
       padded(with_right_checksum(make_mz({.last_page_bytes = 0x7FFF, .page_count = 0x8000},
                                          32767u * 512u + 32767u)),
              1)},
  };
  for (const auto& [name, bytes] : files) {
    write_bytes(directory / name, bytes);
  }
  return 0;
}
