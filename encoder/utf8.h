// The UTF-8 form of a character, as Linux file names and the command line's texts take it.
#pragma once

// Writes the bytes of c from out on and returns their end. It uses no heap, which may be full when a
// run needs it.
inline char* PutUtf8(char32_t c, char* out) {
  constexpr unsigned char Lead[] = {0, 0xC0, 0xE0, 0xF0};
  const int more = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;  // bytes after the first
  *out++ = char(Lead[more] | c >> 6 * more);
  for (int k = more; k-- > 0;) *out++ = char(0x80 | (c >> 6 * k & 0x3F));
  return out;
}
