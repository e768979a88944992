// Runs the fuzz target's inputs, from files or whole directories, without
// libFuzzer: the seed corpus and any saved input become a plain test.
//
// Usage: fuzz_replay PATH...
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tests/file_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::size_t replay(const std::filesystem::path& path) {
  if (std::filesystem::is_directory(path)) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      count += replay(entry.path());
    }
    return count;
  }
  const std::vector<std::uint8_t> input = read_bytes(path);
  LLVMFuzzerTestOneInput(input.data(), input.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    count += replay(argv[i]);
  }
  std::printf("%zu inputs replayed, every rule held\n", count);
  return count > 0 ? 0 : 1;
}
