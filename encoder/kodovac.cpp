// The encoding pass: each entered character inverts one arithmetic progression of bit cells.
#include "encoder/kodovac.h"

#include <algorithm>

#include "encoder/encoder.h"
#include "encoder/flip.h"
#include "password/heslo.h"

namespace {

// The pass applies all its entries to one stretch of cells that stays in the cache before it moves
// on: one sweep of memory instead of one per entry. Inversions commute, so the result is the same.
constexpr uint32_t Stretch = 8 * 1024;
constexpr uint32_t Whole = 0xFFFFFFFF;
uint32_t from = 0, to = Whole;  // the stretch Exch works on; outside a pass, all cells

}  // namespace

void Exch(uint32_t start, uint32_t step) {
  const uint32_t end = std::min(to, 8 * POC);
  uint32_t i = start;
  if (i < from) i += (from - start + step - 1) / step * step;
  // The cells hold '0' or '1' only (expansion writes nothing else), so flipping the lowest bit
  // turns each into the other: one instruction, where a test would mispredict on random cells.
  for (; i < end; i += step) pBuf[i] ^= 1;
}

// Only occurrence numbers 1..5 select an entry; the others are cleared and flip nothing.
static void Row(int32_t code, int32_t pos) {
  const int32_t k = HesloS[pos].occ;
  if (k < 1 || k > FlipCols) {
    HesloS[pos].occ = 0;
    return;
  }
  const Pair p = FlipEntry(code, k, randCislo);
  Exch(uint32_t(p.start), uint32_t(p.step));
}

// The row operations, one per key code.
#define ROW(n) \
  static void F##n(int32_t pos) { Row(n, pos); }
ROW(1) ROW(2) ROW(3) ROW(4) ROW(5) ROW(6) ROW(7) ROW(8) ROW(9) ROW(10) ROW(11) ROW(12) ROW(13)
ROW(14) ROW(15) ROW(16) ROW(17) ROW(18) ROW(19) ROW(20) ROW(21) ROW(22) ROW(23) ROW(24) ROW(25)
ROW(26) ROW(27) ROW(28) ROW(29) ROW(30) ROW(31) ROW(32) ROW(33) ROW(34) ROW(35) ROW(36) ROW(37)
ROW(38) ROW(39) ROW(40) ROW(41) ROW(42) ROW(43) ROW(44) ROW(45) ROW(46) ROW(47) ROW(48) ROW(49)
ROW(50) ROW(51) ROW(52)
#undef ROW

static void (*const Rows[FlipRows])(int32_t) = {
    F1,  F2,  F3,  F4,  F5,  F6,  F7,  F8,  F9,  F10, F11, F12, F13, F14, F15, F16, F17, F18,
    F19, F20, F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35, F36,
    F37, F38, F39, F40, F41, F42, F43, F44, F45, F46, F47, F48, F49, F50, F51, F52};

void Kodovac() {
  const uint32_t end = 8 * POC;
  for (from = 0; from < end; from = to) {
    to = from + std::min(Stretch, end - from);
    for (int32_t pos = 0; pos < MaxHeslo; ++pos) {
      const int32_t code = heslotxt[pos];
      if (code >= 1 && code <= FlipRows) Rows[code - 1](pos);
    }
  }
  from = 0;
  to = Whole;
}
