// Scratch files for a native host in the host suite.
#include "tests/host_on_scratch_files.h"

#include <filesystem>

#include "tests/file_bytes.h"

std::string HostOnScratchFiles::dos_name(const std::string& name) const {
  return (dir_ / name).string();
}

void HostOnScratchFiles::put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  write_bytes(dir_ / name, bytes);
}

std::optional<std::vector<std::uint8_t>> HostOnScratchFiles::file_bytes(
    const std::string& name) const {
  if (!std::filesystem::exists(dir_ / name)) {
    return std::nullopt;
  }
  return read_bytes(dir_ / name);
}
