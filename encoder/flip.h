// The flip table: one entry (start, step) for each key code and occurrence number 1..5. An entry
// inverts every step-th bit cell from start on. Encoded documents depend on every value here, so
// none of them may ever change.
#pragma once
#include <cstdint>

// How the size class R moves an entry; the entry's two numbers are then its bases.
enum Form : uint8_t { Fixed, StartUp, StartDown, StepDown, StepUp, BothDown };

// Table form of an entry, three single bytes. For the forms other than Fixed, start and step are
// the values under size class 0, so they can't be used directly: Evaluate has to apply the size
// class first.
struct Flip {
  Form form;
  uint8_t start;
  uint8_t step;
};

// An entry once the size class is applied, in the numbers that Exch takes: the index of the first
// cell to invert and the distance to the next. Signed, so that a subtraction that went below zero
// would show as negative and fail InBounds instead of wrapping.
struct Pair {
  int32_t start;
  int32_t step;
};

// Kodovac sizes its array of row functions by this and skips codes above it. Raised without new
// functions there, the array would end in null pointers that such a code would call.
constexpr int FlipRows = 52;
constexpr int FlipCols = 5;

// clang-format off
inline constexpr Flip FlipTable[FlipRows][FlipCols] = {
    {{Fixed, 5, 9}, {Fixed, 9, 22}, {Fixed, 25, 27}, {StartDown, 4, 5}, {Fixed, 18, 21}},  // 1
    {{Fixed, 17, 23}, {Fixed, 29, 30}, {Fixed, 12, 21}, {Fixed, 27, 31}, {Fixed, 27, 30}},  // 2
    {{Fixed, 18, 30}, {StartDown, 6, 10}, {Fixed, 6, 19}, {Fixed, 18, 32}, {Fixed, 4, 29}},  // 3
    {{Fixed, 4, 27}, {Fixed, 22, 31}, {Fixed, 3, 20}, {StartUp, 17, 32}, {Fixed, 16, 28}},  // 4
    {{Fixed, 7, 13}, {Fixed, 24, 29}, {Fixed, 23, 29}, {Fixed, 14, 31}, {Fixed, 7, 21}},  // 5
    {{Fixed, 3, 16}, {Fixed, 10, 30}, {Fixed, 5, 20}, {Fixed, 4, 18}, {Fixed, 3, 30}},  // 6
    {{StartUp, 10, 32}, {Fixed, 4, 24}, {Fixed, 9, 28}, {Fixed, 0, 20}, {Fixed, 18, 28}},  // 7
    {{Fixed, 6, 11}, {Fixed, 11, 30}, {Fixed, 19, 28}, {Fixed, 11, 18}, {Fixed, 17, 19}},  // 8
    {{Fixed, 16, 18}, {Fixed, 8, 15}, {Fixed, 15, 27}, {Fixed, 9, 30}, {StartUp, 3, 27}},  // 9
    {{Fixed, 1, 30}, {Fixed, 11, 23}, {Fixed, 13, 26}, {Fixed, 9, 31}, {Fixed, 9, 18}},  // 10
    {{StartDown, 5, 24}, {Fixed, 1, 15}, {Fixed, 12, 32}, {Fixed, 0, 24}, {Fixed, 20, 32}},  // 11
    {{Fixed, 14, 30}, {Fixed, 5, 6}, {Fixed, 14, 17}, {StartDown, 5, 19}, {Fixed, 9, 21}},  // 12
    {{Fixed, 4, 26}, {Fixed, 1, 5}, {Fixed, 19, 23}, {Fixed, 2, 20}, {StartUp, 3, 10}},  // 13
    {{Fixed, 9, 13}, {Fixed, 12, 14}, {Fixed, 8, 17}, {Fixed, 4, 14}, {Fixed, 9, 32}},  // 14
    {{Fixed, 11, 27}, {StartUp, 7, 15}, {Fixed, 9, 23}, {Fixed, 22, 28}, {Fixed, 0, 15}},  // 15
    {{Fixed, 7, 16}, {Fixed, 6, 26}, {Fixed, 10, 24}, {BothDown, 21, 30}, {Fixed, 3, 9}},  // 16
    {{Fixed, 5, 17}, {Fixed, 16, 20}, {Fixed, 8, 14}, {Fixed, 15, 19}, {StartDown, 19, 26}},  // 17
    {{StartUp, 4, 9}, {Fixed, 28, 31}, {Fixed, 5, 15}, {Fixed, 0, 31}, {Fixed, 20, 30}},  // 18
    {{Fixed, 20, 28}, {Fixed, 0, 29}, {Fixed, 16, 25}, {Fixed, 4, 8}, {Fixed, 23, 24}},  // 19
    {{Fixed, 4, 13}, {Fixed, 21, 32}, {Fixed, 31, 32}, {Fixed, 27, 29}, {Fixed, 10, 31}},  // 20
    {{Fixed, 2, 11}, {Fixed, 1, 12}, {Fixed, 2, 17}, {Fixed, 6, 24}, {StartUp, 19, 32}},  // 21
    {{Fixed, 15, 21}, {Fixed, 19, 24}, {Fixed, 11, 15}, {Fixed, 2, 6}, {Fixed, 7, 12}},  // 22
    {{Fixed, 16, 27}, {Fixed, 0, 11}, {Fixed, 22, 26}, {Fixed, 26, 28}, {Fixed, 1, 9}},  // 23
    {{Fixed, 3, 24}, {Fixed, 16, 31}, {Fixed, 16, 22}, {Fixed, 2, 31}, {Fixed, 0, 14}},  // 24
    {{Fixed, 18, 26}, {Fixed, 17, 30}, {Fixed, 6, 18}, {Fixed, 9, 24}, {Fixed, 13, 20}},  // 25
    {{Fixed, 14, 23}, {Fixed, 5, 28}, {Fixed, 0, 10}, {Fixed, 1, 6}, {Fixed, 11, 16}},  // 26
    {{Fixed, 17, 21}, {StartUp, 0, 21}, {Fixed, 11, 28}, {Fixed, 2, 10}, {Fixed, 11, 12}},  // 27
    {{Fixed, 9, 25}, {Fixed, 4, 17}, {Fixed, 13, 19}, {Fixed, 9, 17}, {StartDown, 25, 26}},  // 28
    {{Fixed, 3, 5}, {Fixed, 10, 26}, {Fixed, 9, 19}, {Fixed, 11, 32}, {Fixed, 4, 28}},  // 29
    {{Fixed, 0, 26}, {Fixed, 1, 7}, {Fixed, 6, 30}, {Fixed, 15, 26}, {Fixed, 5, 30}},  // 30
    {{Fixed, 4, 22}, {Fixed, 13, 28}, {Fixed, 27, 32}, {Fixed, 0, 27}, {StepUp, 5, 14}},  // 31
    {{Fixed, 2, 12}, {Fixed, 11, 24}, {Fixed, 2, 27}, {Fixed, 15, 30}, {Fixed, 12, 24}},  // 32
    {{Fixed, 21, 25}, {Fixed, 23, 25}, {Fixed, 29, 32}, {Fixed, 1, 18}, {Fixed, 22, 29}},  // 33
    {{Fixed, 3, 6}, {Fixed, 8, 19}, {Fixed, 10, 17}, {Fixed, 20, 29}, {Fixed, 6, 22}},  // 34
    {{StartUp, 16, 21}, {Fixed, 15, 32}, {Fixed, 26, 32}, {Fixed, 0, 17}, {Fixed, 11, 26}},  // 35
    {{Fixed, 5, 32}, {Fixed, 0, 7}, {StartUp, 8, 21}, {Fixed, 6, 9}, {Fixed, 30, 31}},  // 36
    {{Fixed, 0, 5}, {Fixed, 3, 31}, {Fixed, 2, 14}, {Fixed, 8, 22}, {Fixed, 20, 26}},  // 37
    {{Fixed, 12, 22}, {Fixed, 8, 18}, {Fixed, 7, 8}, {Fixed, 22, 24}, {Fixed, 20, 27}},  // 38
    {{Fixed, 12, 19}, {Fixed, 24, 26}, {Fixed, 4, 6}, {Fixed, 13, 27}, {Fixed, 5, 27}},  // 39
    {{Fixed, 6, 17}, {Fixed, 11, 31}, {Fixed, 17, 29}, {Fixed, 17, 28}, {Fixed, 0, 12}},  // 40
    {{StartUp, 10, 23}, {Fixed, 23, 31}, {Fixed, 2, 7}, {Fixed, 12, 25}, {Fixed, 14, 19}},  // 41
    {{Fixed, 7, 17}, {Fixed, 14, 22}, {Fixed, 17, 24}, {Fixed, 21, 27}, {Fixed, 13, 25}},  // 42
    {{Fixed, 18, 22}, {Fixed, 4, 19}, {Fixed, 10, 25}, {Fixed, 28, 32}, {StartUp, 9, 26}},  // 43
    {{Fixed, 25, 30}, {Fixed, 21, 31}, {Fixed, 14, 21}, {StepDown, 15, 20}, {Fixed, 9, 29}},  // 44
    {{Fixed, 1, 10}, {Fixed, 13, 15}, {Fixed, 6, 25}, {Fixed, 4, 31}, {Fixed, 19, 25}},  // 45
    {{Fixed, 6, 13}, {Fixed, 25, 29}, {Fixed, 3, 28}, {StartDown, 16, 23}, {Fixed, 1, 19}},  // 46
    {{Fixed, 15, 28}, {Fixed, 3, 8}, {Fixed, 14, 26}, {Fixed, 1, 20}, {Fixed, 7, 23}},  // 47
    {{Fixed, 15, 16}, {Fixed, 15, 31}, {Fixed, 6, 28}, {Fixed, 11, 17}, {Fixed, 3, 29}},  // 48
    {{Fixed, 5, 23}, {Fixed, 1, 8}, {Fixed, 15, 22}, {Fixed, 15, 17}, {Fixed, 18, 20}},  // 49
    {{StartDown, 25, 31}, {Fixed, 5, 26}, {Fixed, 4, 25}, {Fixed, 13, 31}, {Fixed, 29, 31}},  // 50
    {{Fixed, 9, 15}, {Fixed, 13, 23}, {Fixed, 1, 27}, {StartUp, 1, 31}, {Fixed, 4, 30}},  // 51
    {{Fixed, 11, 29}, {Fixed, 10, 16}, {Fixed, 20, 22}, {Fixed, 10, 22}, {Fixed, 11, 14}},  // 52

};
// clang-format on

constexpr Pair Evaluate(Flip f, int32_t R) {
  // R comes from the document's length, which a run leaves unchanged. A second run with the same
  // password therefore gets the same pairs and undoes the first.
  switch (f.form) {
    case StartUp: return {f.start + R, f.step};
    case StartDown: return {f.start - R, f.step};
    // The one such entry, (15, 20), reaches (15, 16) under size class 4: the start is still just
    // below the step.
    case StepDown: return {f.start, f.step - R};
    case StepUp: return {f.start, f.step + R};
    // Both move together, so their distance stays: (21, 30) becomes (17, 26) under size class 4.
    case BothDown: return {f.start - R, f.step - R};
    case Fixed: break;
  }
  return {f.start, f.step};
}

// The entry of key code 1..52 at occurrence number 1..5 under size class R.
constexpr Pair FlipEntry(int32_t code, int32_t occ, int32_t R) {
  // Neither index is checked here: Kodovac filters the code and Row the occurrence number before
  // the call. For example, code 1 at occurrence 4 is StartDown (4, 5); under size class 3 it gives
  // (1, 5), which inverts cells 1, 6, 11 and so on.
  return Evaluate(FlipTable[code - 1][occ - 1], R);
}

// What the table promises, proved when the program is built.
namespace fliprules {

// The highest value SizeClass returns, one for each of its four thresholds. A further threshold
// there needs a higher number here, or the checks below would miss the new class.
constexpr int32_t MaxSizeClass = 4;

// Compares evaluated numbers, not forms, so a moved entry can equal a fixed one.
constexpr bool operator==(Pair a, Pair b) { return a.start == b.start && a.step == b.step; }

constexpr int Count(Form form) {
  int n = 0;
  for (const auto& row : FlipTable)
    for (Flip f : row) n += f.form == form;
  return n;
}

// Tries each entry under each size class, since a moved entry may fit under one and not under
// another.
constexpr bool InBounds() {
  for (int32_t R = 0; R <= MaxSizeClass; ++R)
    for (const auto& row : FlipTable)
      for (Flip f : row) {
        Pair p = Evaluate(f, R);
        // Row casts both numbers to unsigned and Exch divides by the step, so a negative start or
        // a zero step must not get through. A start below a step of at most 32 is at most 31,
        // which lies within the 32 cells of the smallest document accepted, 4 bytes: each entry
        // inverts at least one cell.
        if (p.start < 0 || p.start >= p.step || p.step > 32 || p.step < 5) return false;
      }
  return true;
}

// Pairwise different among the entries that `pick` takes, under size class R.
template <typename Pick>
constexpr bool Distinct(int32_t R, Pick pick) {
  // a and b number the entries row by row from 0 to 259, and b starts after a, so each pair is
  // compared once and no entry with itself.
  for (int a = 0; a < FlipRows * FlipCols; ++a)
    for (int b = a + 1; b < FlipRows * FlipCols; ++b) {
      // Index 7, for example, is row 1, column 2: key code 2 at occurrence 3, the entry (12, 21).
      Flip fa = FlipTable[a / FlipCols][a % FlipCols], fb = FlipTable[b / FlipCols][b % FlipCols];
      if (pick(a, fa) && pick(b, fb) && Evaluate(fa, R) == Evaluate(fb, R)) return false;
    }
  return true;
}

// Two equal entries in a row would cancel out when one key code is used at both occurrences: the
// second inversion restores the cells of the first.
constexpr bool RowsDistinct() {
  for (int32_t R = 0; R <= MaxSizeClass; ++R)
    for (const auto& row : FlipTable)
      for (int a = 0; a < FlipCols; ++a)
        for (int b = a + 1; b < FlipCols; ++b)
          if (Evaluate(row[a], R) == Evaluate(row[b], R)) return false;
  return true;
}

// The counts add up to 260, the whole table, so a form changed by mistake stops the build. An
// entry left out would be zero-filled and count as Fixed; its step of 0 then fails the bounds
// check below.
static_assert(Count(Fixed) == 236 && Count(StartUp) == 13 && Count(StartDown) == 8 &&
                  Count(StepDown) == 1 && Count(StepUp) == 1 && Count(BothDown) == 1,
              "236 fixed entries and 24 that the size class moves");
static_assert(InBounds(), "0 <= start < step, 5 <= step <= 32 under every size class");
// Size class 0 stands for all of them here, as R doesn't move fixed entries.
static_assert(Distinct(0, [](int, Flip f) { return f.form == Fixed; }), "fixed entries all differ");
// This holds for class 0 and can't be extended to the rest: under size class 1, code 1 at
// occurrence 4 moves from (4, 5) to (3, 5), which is also code 29 at occurrence 1.
static_assert(Distinct(0, [](int, Flip) { return true; }), "all entries differ under size class 0");
static_assert(RowsDistinct(), "a row's entries differ under every size class");

}  // namespace fliprules
