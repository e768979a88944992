// Whole-file reads and writes for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
