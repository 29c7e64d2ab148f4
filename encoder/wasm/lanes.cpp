// Expansion and compaction with WebAssembly's 128-bit vectors, which the page's module is built
// with: every browser that runs it has them. The cursor stays in a local, where a store to a cell
// could otherwise be taken to change it.
#include <wasm_simd128.h>

#include <iterator>

#include "encoder/docfile.h"
#include "encoder/encoder.h"
#include "encoder/lanes.h"

namespace {

void ExpandSimd(uint32_t end) {
  FILE* const in = fr;
  uint32_t* at = pBuf + pocet;
  uint32_t* const stop = pBuf + end;
  // Cell k of a byte is '1' where the byte has the bit of weight 128 >> k, else '0'.
  const v128_t high = wasm_i32x4_make(128, 64, 32, 16), low = wasm_i32x4_make(8, 4, 2, 1);
  const v128_t zero = wasm_i32x4_splat('0');
  int c;
  while (at < stop && (c = ReadByte(in)) != EOF) {
    const v128_t v = wasm_i32x4_splat(c);
    // A set bit compares equal to its weight, as -1: '0' - -1 is '1'.
    wasm_v128_store(at, wasm_i32x4_sub(zero, wasm_i32x4_eq(wasm_v128_and(v, high), high)));
    wasm_v128_store(at + 4, wasm_i32x4_sub(zero, wasm_i32x4_eq(wasm_v128_and(v, low), low)));
    at += 8;
  }
  pocet = uint32_t(at - pBuf);
}

void CompactSimd() {
  FILE* const out = fw;
  const uint32_t* at = pBuf + pocet;
  for (const uint32_t* const stop = at + 8 * size_t(POC); at < stop; at += 8) {
    // The low halves of the eight cells, last first, each lowest bit moved to the top: the mask of
    // their signs has the first cell's bit at weight 128.
    const v128_t halves = wasm_i8x16_shuffle(wasm_v128_load(at), wasm_v128_load(at + 4), 28, 29, 24, 25, 20, 21, 16,
                                             17, 12, 13, 8, 9, 4, 5, 0, 1);
    WriteByte(int(wasm_i16x8_bitmask(wasm_i16x8_shl(halves, 15))), out);
  }
  pocet += 8 * POC;
}

}  // namespace

const Loops loopKinds[] = {
    {"plain", ExpandPlain, CompactPlain, [] { return true; }},
    {"SIMD128", ExpandSimd, CompactSimd, [] { return true; }},
};
const int LoopKinds = int(std::size(loopKinds));
