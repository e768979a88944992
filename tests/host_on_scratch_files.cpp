// Scratch files for a native host in the host suite.
#include "tests/host_on_scratch_files.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/file_bytes.h"

std::string HostOnScratchFiles::dos_name(const std::string& name) const {
  return (dir_ / name).string();
}

void HostOnScratchFiles::put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  write_bytes(dir_ / name, bytes);
}

bool HostOnScratchFiles::rewrite_file(const std::string& name,
                                      const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path path = dir_ / name;
  const std::filesystem::file_time_type before = std::filesystem::last_write_time(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    return false;  // kept out: the file is not touched
  }
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Later than the write before by more than any file system's granularity.
  std::filesystem::last_write_time(path, before + std::chrono::seconds(2));
  return static_cast<bool>(out);
}

void HostOnScratchFiles::set_read_only(const std::string& name, bool read_only) {
  using std::filesystem::perms;
  // Without any write bit: on Windows that is the read-only attribute.
  const perms readable = perms::owner_read | perms::group_read | perms::others_read;
  const perms writable = perms::owner_write | perms::group_write | perms::others_write;
  std::filesystem::permissions(dir_ / name, read_only ? readable : readable | writable);
}

std::optional<std::vector<std::uint8_t>> HostOnScratchFiles::file_bytes(
    const std::string& name) const {
  if (!std::filesystem::exists(dir_ / name)) {
    return std::nullopt;
  }
  return read_bytes(dir_ / name);
}
