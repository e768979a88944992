// Whole-file reads and writes for tests, and the bytes they most often hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

// `n` bytes, byte i being i modulo 256: where a read landed shows in what it gave.
std::vector<std::uint8_t> counting_bytes(std::size_t n);
