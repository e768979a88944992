// Writes the fuzz target's seed corpus: one small input per kind of run
// (see fuzz_run.cpp for the layout of an input).
//
// Usage: make_seeds DIRECTORY
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/mz_fixture.h"

namespace {

struct Seed {
  std::string name;
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> keys;  // character, scan code, ...
  std::uint8_t control = 0;        // bit 7: fault; bit 6: short
  std::uint16_t fault_call = 0;    // less one
};

std::vector<std::uint8_t> input_of(const Seed& seed) {
  std::vector<std::uint8_t> input;
  input.reserve(5 + seed.keys.size() + seed.file.size());
  input.push_back(seed.control);
  input.push_back(static_cast<std::uint8_t>(seed.fault_call & 0xFF));
  input.push_back(static_cast<std::uint8_t>(seed.fault_call >> 8));
  input.push_back(5);  // the error number
  input.push_back(static_cast<std::uint8_t>(seed.keys.size() / 2));
  for (const std::uint8_t byte : seed.keys) {
    input.push_back(byte);
  }
  for (const std::uint8_t byte : seed.file) {
    input.push_back(byte);
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fputs("usage: make_seeds DIRECTORY\n", stderr));
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  const std::vector<Seed> seeds = {
      {"valid", with_right_checksum(make_mz({.last_page_bytes = 100, .page_count = 2}, 612)), {}},
      {"enlarged_y",
       with_right_checksum(make_mz({.page_count = 1}, 600)),
       {'q', 0x10, 0, 0x3B, 'y', 0x15}},
      {"enlarged_n", with_right_checksum(make_mz({.page_count = 1}, 520)), {'n', 0x31}},
      {"enlarged_cut_fails",
       with_right_checksum(make_mz({.page_count = 1}, 600)),
       {'Y', 0x15},
       0x80,
       27},
      {"packed", with_packer_code(make_mz({.page_count = 2}, 1100), 512), {}},
      {"windows",
       with_bytes(make_mz({.page_count = 2, .new_header_offset = 0x80}, 1024), 0x80, {'N', 'E'}),
       {}},
      {"truncated", make_mz({.last_page_bytes = 100, .page_count = 4}, 1124), {}},
      {"too_small", make_mz({}, 100), {}},
      {"bad_signature", with_bytes(make_mz({}, 512), 0, {'Z', 'M'}), {}},
      {"odd_last_page",
       with_right_checksum(make_mz({.last_page_bytes = 101, .page_count = 1}, 600)),
       {'y', 0x15}},
      {"negative_pages", make_mz({.last_page_bytes = 100, .page_count = 0}, 600), {}},
      {"negative_last_page", make_mz({.last_page_bytes = 0xFFFF, .page_count = 2}, 1024), {}},
      {"entry_before_start",
       make_mz({.page_count = 2, .header_paragraphs = 0, .entry_cs = 0x8000}, 1024),
       {}},
      {"open_fails", with_right_checksum(make_mz({.page_count = 2}, 1024)), {}, 0x80, 5},
      {"read_fails", with_right_checksum(make_mz({.page_count = 2}, 1024)), {}, 0x80, 9},
      {"no_name", make_mz({}, 512), {}, 0x08},
      {"blanks_and_case", with_right_checksum(make_mz({.page_count = 1}, 600)), {'n', 0x31}, 0x07},
      {"read_short", with_right_checksum(make_mz({.page_count = 2}, 1100)), {}, 0xC0, 15},
  };
  for (const Seed& seed : seeds) {
    write_bytes(directory / seed.name, input_of(seed));
  }
  return 0;
}
