// Scratch directories for tests, on every host.
#include "tests/scratch_dir.h"

#include <random>
#include <string>

ScratchDir::ScratchDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 numbers(seed());
  // create_directory is false for a name that is taken: draw another.
  do {
    path_ = base / ("mzprobe-" + std::to_string(numbers()));
  } while (!std::filesystem::create_directory(path_));
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
