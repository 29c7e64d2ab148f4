// The UTF-8 form of a character, as Linux file names and the command line's texts take it.
#pragma once

// A byte of a Linux file name that is no UTF-8 rides in a wide path as U+DC80 to U+DCFF, as Python's
// surrogateescape carries it: a lone surrogate, which no character of a name decoded from UTF-8 is.
constexpr char32_t CarriedByte = 0xDC00;
constexpr bool IsCarried(char32_t c) { return c >= CarriedByte + 0x80 && c <= CarriedByte + 0xFF; }

// Writes the bytes of c from out on and returns their end; a carried byte is that byte again. It uses
// no heap, which may be full when a run needs it.
inline char* PutUtf8(char32_t c, char* out) {
  if (IsCarried(c)) {
    *out++ = char(c - CarriedByte);
    return out;
  }
  constexpr unsigned char Lead[] = {0, 0xC0, 0xE0, 0xF0};
  const int more = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;  // bytes after the first
  *out++ = char(Lead[more] | c >> 6 * more);
  for (int k = more; k-- > 0;) *out++ = char(0x80 | (c >> 6 * k & 0x3F));
  return out;
}
