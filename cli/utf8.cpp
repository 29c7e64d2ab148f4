// UTF-8, the text of file names on Linux, of password files and of everything but a console's own calls.
#include "cli/console.h"

#include <cwchar>
#include <iterator>

#include "encoder/utf8.h"

std::wstring FromUtf8(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());  // never more characters than bytes: no copy of a password is left behind
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const int more = b < 0x80 ? 0 : b < 0xC2 ? -1 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF5 ? 3 : -1;
    char32_t c = more > 0 ? b & (0x3F >> more) : b;
    int k = 0;
    for (; k < more && i + 1 + size_t(k) < bytes.size(); ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + 1 + size_t(k)]);
      if ((next & 0xC0) != 0x80) break;
      c = c << 6 | (next & 0x3F);
    }
    constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};  // a shorter form is no character
    if (more < 0 || k < more || c < Least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      text += wchar_t(CarriedByte + b);  // and the bytes after it are looked at anew
      ++i;
      continue;
    }
    i += size_t(1 + more);
    if (c > char32_t(WCHAR_MAX)) {  // a UTF-16 pair on Windows
      text += wchar_t(0xD800 + ((c - 0x10000) >> 10));
      c = 0xDC00 + (c & 0x3FF);
    }
    text += wchar_t(c);
  }
  return text;
}

namespace {

// Whether text[i] begins a UTF-16 pair, which on Windows is one character.
bool PairAt(std::wstring_view text, size_t i) {
  return text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = char32_t(text[i]);
    if (PairAt(text, i)) c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
    char four[4];
    bytes.append(four, PutUtf8(c, four));
  }
  return bytes;
}

namespace {

// What a terminal or a reader takes for more than a letter: the controls, which end a line, move the
// cursor or begin an escape sequence (C0, DEL and C1), the line and paragraph separators, and what
// turns the direction of the text around it: the overrides and isolates, and the invisible marks.
struct Range {
  char32_t from, to;
};
constexpr Range Unshown[] = {{0x00, 0x1F}, {0x7F, 0x9F}, {0x061C, 0x061C}, {0x200E, 0x200F},
                             {0x2028, 0x202E}, {0x2066, 0x2069}};
static_assert([] {
  for (size_t i = 0; i < std::size(Unshown); ++i)
    if (Unshown[i].from > Unshown[i].to || (i && Unshown[i - 1].to + 1 >= Unshown[i].from)) return false;
  return true;
}(), "ranges in order, apart");

bool IsUnshown(char32_t c) {
  for (const Range& r : Unshown)
    if (c >= r.from && c <= r.to) return true;
  return false;
}

}  // namespace

std::wstring Shown(std::wstring_view text) {
  std::wstring shown;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t w = text[i];
    if (PairAt(text, i)) {  // a character beyond U+FFFF, none of which is unshown
      shown += w;
      shown += text[++i];
      continue;
    }
    const auto c = char32_t(w);
    const bool byte = IsCarried(c);
    if (!byte && !IsUnshown(c)) {
      shown += w;
      continue;
    }
    // A byte (one that is no UTF-8, or a control of one byte) as \xHH, a character of more as \uHHHH.
    const char32_t v = byte ? c - CarriedByte : c;
    const int digits = byte || v < 0x80 ? 2 : 4;
    shown += digits == 2 ? L"\\x" : L"\\u";
    for (int k = digits; k-- > 0;) shown += L"0123456789ABCDEF"[v >> 4 * k & 15];
  }
  return shown;
}
