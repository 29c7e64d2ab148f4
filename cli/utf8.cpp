// UTF-8, the text of password files and of everything but a console's own calls.
#include "cli/console.h"

#include <cwchar>

#include "encoder/utf8.h"

namespace {
constexpr wchar_t Bad = 0xFFFD;
}

std::wstring FromUtf8(std::string_view bytes) {
  std::wstring text;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i++]);
    const int more = b < 0x80 ? 0 : b < 0xC2 ? -1 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF5 ? 3 : -1;
    if (more < 0) {
      text += Bad;
      continue;
    }
    char32_t c = more ? b & (0x3F >> more) : b;
    int k = 0;
    for (; k < more && i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; ++k, ++i)
      c = c << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};  // a shorter form is no character
    const bool whole = k == more && c >= Least[more] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    text += whole && c <= char32_t(WCHAR_MAX) ? wchar_t(c) : Bad;
  }
  return text;
}

std::string ToUtf8(std::wstring_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = char32_t(text[i]);
    // A UTF-16 pair on Windows is one character.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
    char four[4];
    bytes.append(four, PutUtf8(c, four));
  }
  return bytes;
}
