// Whole files as bytes, and reproducible bytes to fill them, for the tests of every layer.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, uint32_t seed);  // the same bytes for the same seed
// Both throw when the file cannot be written or read, so that a test fails with the path.
void Write(const std::filesystem::path& p, const Bytes& b);
Bytes Read(const std::filesystem::path& p);
std::wstring Wide(const std::filesystem::path& p);  // the path as the program holds it
std::filesystem::path FromWide(const std::wstring& w);  // and back

// Removes p with everything under it, whatever a failed test or a stopped run left there: read-only,
// hidden and system files, which Windows and Wine refuse to remove as they are, and folders without
// write or search permission. Nothing there is no error. The first throws when something stays.
void Clear(const std::filesystem::path& p);
void Clear(const std::filesystem::path& p, std::error_code& error);
