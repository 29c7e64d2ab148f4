// Whole files as bytes, and reproducible bytes to fill them, for the tests of every layer.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, uint32_t seed);  // the same bytes for the same seed
// Both throw when the file cannot be written or read, so that a test fails with the path.
void Write(const std::filesystem::path& p, const Bytes& b);
Bytes Read(const std::filesystem::path& p);
std::wstring Wide(const std::filesystem::path& p);  // the path as the program holds it
