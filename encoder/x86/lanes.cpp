// Expansion and compaction with SSE2, where the processor has it (every x86-64 one, 32-bit ones from
// the Pentium 4 on), and with AVX2 where it has that too: the processor is asked when the program
// runs, so that the 32-bit program still runs on one without either. The cursor stays in a
// register, where a store to a cell could otherwise be taken to change it.
#include <cpuid.h>
#include <immintrin.h>

#include <iterator>

#include "encoder/docfile.h"
#include "encoder/encoder.h"
#include "encoder/lanes.h"

// 32-bit Windows keeps its stack aligned to 4 bytes only: these functions align their own, for the
// vectors they may keep there.
#define SSE2 __attribute__((target("sse2"), force_align_arg_pointer))

namespace {

SSE2 void ExpandSse2(uint32_t end) {
  FILE* const in = fr;
  uint32_t* at = pBuf + pocet;
  uint32_t* const stop = pBuf + end;
  // Cell k of a byte is '1' where the byte has the bit of weight 128 >> k, else '0'.
  const __m128i high = _mm_setr_epi32(128, 64, 32, 16), low = _mm_setr_epi32(8, 4, 2, 1);
  const __m128i zero = _mm_set1_epi32('0');
  int c;
  while (at < stop && (c = ReadByte(in)) != EOF) {
    const __m128i v = _mm_set1_epi32(c);
    // A set bit compares equal to its weight, as -1: '0' - -1 is '1'.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_sub_epi32(zero, _mm_cmpeq_epi32(_mm_and_si128(v, high), high)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 4), _mm_sub_epi32(zero, _mm_cmpeq_epi32(_mm_and_si128(v, low), low)));
    at += 8;
  }
  pocet = uint32_t(at - pBuf);
}

SSE2 void CompactSse2() {
  FILE* const out = fw;
  const uint32_t* at = pBuf + pocet;
  for (const uint32_t* const stop = at + 8 * size_t(POC); at < stop; at += 8) {
    // Each cell's lowest bit moved to its top, the cells in reverse order: the mask of their signs
    // has the first cell's bit at weight 128.
    const __m128i first = _mm_slli_epi32(_mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), 0x1B), 31);
    const __m128i last = _mm_slli_epi32(_mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4)), 0x1B), 31);
    const __m128i words = _mm_packs_epi32(last, first);
    WriteByte(_mm_movemask_epi8(_mm_packs_epi16(words, words)) & 0xFF, out);
  }
  pocet += 8 * POC;
}

#define AVX2 __attribute__((target("avx2"), force_align_arg_pointer))

// Eight cells in one vector: a store or a load a byte, where SSE2 takes two.

AVX2 void ExpandAvx2(uint32_t end) {
  FILE* const in = fr;
  uint32_t* at = pBuf + pocet;
  uint32_t* const stop = pBuf + end;
  const __m256i bits = _mm256_setr_epi32(128, 64, 32, 16, 8, 4, 2, 1);
  const __m256i zero = _mm256_set1_epi32('0');
  int c;
  while (at < stop && (c = ReadByte(in)) != EOF) {
    const __m256i v = _mm256_set1_epi32(c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_sub_epi32(zero, _mm256_cmpeq_epi32(_mm256_and_si256(v, bits), bits)));
    at += 8;
  }
  pocet = uint32_t(at - pBuf);
}

AVX2 void CompactAvx2() {
  FILE* const out = fw;
  const uint32_t* at = pBuf + pocet;
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  for (const uint32_t* const stop = at + 8 * size_t(POC); at < stop; at += 8) {
    const __m256i cells = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), reverse);
    WriteByte(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(cells, 31))), out);
  }
  pocet += 8 * POC;
}

// What the processor has, asked of it with cpuid. AVX2 only where the system also keeps the upper
// halves of the vector registers (XCR0: the SSE and AVX state), as Windows does from 7 SP1 on.
bool HasSse2() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2);
}

bool HasAvx2() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 6) == 6 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}

}  // namespace

const Loops loopKinds[] = {
    {"plain", ExpandPlain, CompactPlain, [] { return true; }},
    {"SSE2", ExpandSse2, CompactSse2, HasSse2},
    {"AVX2", ExpandAvx2, CompactAvx2, HasAvx2},
};
const int LoopKinds = int(std::size(loopKinds));
