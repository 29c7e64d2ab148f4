/*
 * Reads, writes and removes whole files, and converts paths to and from wide strings. Failures in
 * Read and Write end in Fail, which puts the path into the exception. Clear works depth first and
 * stops at the first error, so a folder is removed only after its entries.
 */
#include "tests/support/files.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& p) {
  const std::u8string name = p.u8string();  // string() would throw on a name outside the code page
  throw std::runtime_error(what + std::string(name.begin(), name.end()));
}

}  // namespace

void Clear(const std::filesystem::path& p) {
  std::error_code error;
  Clear(p, error);
  if (error) throw std::filesystem::filesystem_error("cannot clear", p, error);
}

void Clear(const std::filesystem::path& p, std::error_code& error) {
  namespace fs = std::filesystem;
  // The status is that of a link itself, so Clear removes the link and does not descend into its
  // target.
  const fs::file_status status = fs::symlink_status(p, error);
  // A missing path can be reported as an error too, but here it counts as success.
  if (status.type() == fs::file_type::not_found) error.clear();
  if (error || !fs::exists(status)) return;
#ifdef _WIN32
  SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
  if (fs::is_directory(status)) {
    std::error_code ignored;
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Listed in full before the first removal, because changing a folder during iteration makes
    // the results unspecified.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(p, error), end; !error && it != end; it.increment(error))
      entries.push_back(it->path());
    for (const fs::path& entry : entries) {
      Clear(entry, error);
      if (error) return;
    }
  }
  if (!error) fs::remove(p, error);
}

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(gen());
  return b;
}

void Write(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  // Closing flushes the buffer, so a late write failure still shows in the check below.
  f.close();
  if (!f) Fail("cannot write ", p);
}

Bytes Read(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) Fail("cannot open ", p);
  Bytes b(std::istreambuf_iterator<char>(f), {});
  if (f.bad()) Fail("cannot read ", p);
  return b;
}

std::wstring Wide(const std::filesystem::path& p) {
#ifdef _WIN32
  return p.wstring();
#else
  // Linux names files in UTF-8; the standard library would convert by the C locale instead.
  std::wstring w;
  const std::string s = p.string();
  for (size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // Keeps the payload bits of the lead byte. For C3 A9, extra is 1 and the mask 0x1F leaves 3;
    // the next byte adds 0x29, which gives 0xE9.
    uint32_t v = extra ? c & (0x3F >> extra) : c;
    for (int k = 1; k <= extra; ++k) v = v << 6 | (uint8_t(s[i + k]) & 0x3F);
    w += wchar_t(v);
    i += 1 + extra;
  }
  return w;
#endif
}

std::filesystem::path FromWide(const std::wstring& w) {
#ifdef _WIN32
  return w;
#else
  std::string s;
  for (const wchar_t wc : w) {
    const auto v = uint32_t(wc);
    const int extra = v < 0x80 ? 0 : v < 0x800 ? 1 : v < 0x10000 ? 2 : 3;
    constexpr uint8_t lead[] = {0x00, 0xC0, 0xE0, 0xF0};
    // The shift is by 6 * extra. U+00A3 has extra 1, so the lead is 0xC0 | 2 = C2 and the loop
    // appends A3.
    s += char(lead[extra] | v >> 6 * extra);
    for (int k = extra - 1; k >= 0; --k) s += char(0x80 | (v >> 6 * k & 0x3F));
  }
  return s;
#endif
}
