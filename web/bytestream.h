// The page's byte streams: its documents lie in the module's own memory (web/memory.h), and a byte
// is read or written there in place, without a call for each. One document is open at a time.
#pragma once
#include <cstdio>

struct PageStream {
  unsigned char* at;   // the open document's next byte
  unsigned char* end;  // and its end
};
extern PageStream pageStream;

inline int PageRead() { return pageStream.at < pageStream.end ? *pageStream.at++ : EOF; }
inline void PageWrite(int c) {
  if (pageStream.at < pageStream.end) *pageStream.at++ = static_cast<unsigned char>(c);
}

// The document's stream stands for it being open; its bytes are pageStream's.
inline int ReadByte(FILE*) { return PageRead(); }
inline int WriteByte(int c, FILE*) {
  PageWrite(c);
  return c;
}
