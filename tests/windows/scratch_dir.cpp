// Scratch directories and whole-file reads and writes for the Windows tests.
#include "tests/scratch_dir.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

ScratchDir::ScratchDir() {
  static unsigned made = 0;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  const std::string process = std::to_string(::GetCurrentProcessId());
  // create_directory is false for a name that is taken: try the next one.
  do {
    path_ = base / ("mzprobe-" + process + "-" + std::to_string(made++));
  } while (!std::filesystem::create_directory(path_));
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
