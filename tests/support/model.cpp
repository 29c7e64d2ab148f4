/*
 * Computes the expected encoding from the table alone. Released looks up one entry and adjusts it
 * for the size class. Model turns the typed codes into entries and marks the cells that they
 * invert, ModelMask packs those cells into bytes, and Encoded XORs them into a document, with the
 * class taken from its length.
 */
#include "tests/support/model.h"

#include <cstdio>

#include "tests/support/keypad.h"

namespace {

// The released table, written out once from the program that first encoded documents: start/step
// of every entry under size class 0, row by key code, columns by occurrence number 1..5.
constexpr const char* Table[52] = {
    "5/9 9/22 25/27 4/5 18/21",  // 1
    "17/23 29/30 12/21 27/31 27/30",  // 2
    "18/30 6/10 6/19 18/32 4/29",  // 3
    "4/27 22/31 3/20 17/32 16/28",  // 4
    "7/13 24/29 23/29 14/31 7/21",  // 5
    "3/16 10/30 5/20 4/18 3/30",  // 6
    "10/32 4/24 9/28 0/20 18/28",  // 7
    "6/11 11/30 19/28 11/18 17/19",  // 8
    "16/18 8/15 15/27 9/30 3/27",  // 9
    "1/30 11/23 13/26 9/31 9/18",  // 10
    "5/24 1/15 12/32 0/24 20/32",  // 11
    "14/30 5/6 14/17 5/19 9/21",  // 12
    "4/26 1/5 19/23 2/20 3/10",  // 13
    "9/13 12/14 8/17 4/14 9/32",  // 14
    "11/27 7/15 9/23 22/28 0/15",  // 15
    "7/16 6/26 10/24 21/30 3/9",  // 16
    "5/17 16/20 8/14 15/19 19/26",  // 17
    "4/9 28/31 5/15 0/31 20/30",  // 18
    "20/28 0/29 16/25 4/8 23/24",  // 19
    "4/13 21/32 31/32 27/29 10/31",  // 20
    "2/11 1/12 2/17 6/24 19/32",  // 21
    "15/21 19/24 11/15 2/6 7/12",  // 22
    "16/27 0/11 22/26 26/28 1/9",  // 23
    "3/24 16/31 16/22 2/31 0/14",  // 24
    "18/26 17/30 6/18 9/24 13/20",  // 25
    "14/23 5/28 0/10 1/6 11/16",  // 26
    "17/21 0/21 11/28 2/10 11/12",  // 27
    "9/25 4/17 13/19 9/17 25/26",  // 28
    "3/5 10/26 9/19 11/32 4/28",  // 29
    "0/26 1/7 6/30 15/26 5/30",  // 30
    "4/22 13/28 27/32 0/27 5/14",  // 31
    "2/12 11/24 2/27 15/30 12/24",  // 32
    "21/25 23/25 29/32 1/18 22/29",  // 33
    "3/6 8/19 10/17 20/29 6/22",  // 34
    "16/21 15/32 26/32 0/17 11/26",  // 35
    "5/32 0/7 8/21 6/9 30/31",  // 36
    "0/5 3/31 2/14 8/22 20/26",  // 37
    "12/22 8/18 7/8 22/24 20/27",  // 38
    "12/19 24/26 4/6 13/27 5/27",  // 39
    "6/17 11/31 17/29 17/28 0/12",  // 40
    "10/23 23/31 2/7 12/25 14/19",  // 41
    "7/17 14/22 17/24 21/27 13/25",  // 42
    "18/22 4/19 10/25 28/32 9/26",  // 43
    "25/30 21/31 14/21 15/20 9/29",  // 44
    "1/10 13/15 6/25 4/31 19/25",  // 45
    "6/13 25/29 3/28 16/23 1/19",  // 46
    "15/28 3/8 14/26 1/20 7/23",  // 47
    "15/16 15/31 6/28 11/17 3/29",  // 48
    "5/23 1/8 15/22 15/17 18/20",  // 49
    "25/31 5/26 4/25 13/31 29/31",  // 50
    "9/15 13/23 1/27 1/31 4/30",  // 51
    "11/29 10/16 20/22 10/22 11/14",  // 52
};

// The 24 entries that the size class R moves, and by how much per class: {code, occ, start, step}.
constexpr struct {
  int32_t code, occ, start, step;
} Moving[] = {
    {1, 4, -1, 0}, {3, 2, -1, 0}, {4, 4, 1, 0}, {7, 1, 1, 0}, {9, 5, 1, 0}, {11, 1, -1, 0},
    {12, 4, -1, 0}, {13, 5, 1, 0}, {15, 2, 1, 0}, {16, 4, -1, -1}, {17, 5, -1, 0}, {18, 1, 1, 0},
    {21, 5, 1, 0}, {27, 2, 1, 0}, {28, 5, -1, 0}, {31, 5, 0, 1}, {35, 1, 1, 0}, {36, 3, 1, 0},
    {41, 1, 1, 0}, {43, 5, 1, 0}, {44, 4, 0, -1}, {46, 4, -1, 0}, {50, 1, -1, 0}, {51, 4, 1, 0},
};

}  // namespace

Entry Released(int32_t code, int32_t occ, int32_t sizeClass) {
  // Codes start at 1, rows at 0.
  const char* row = Table[code - 1];
  Entry e{};
  for (int32_t col = 1; col <= occ; ++col) {
    int used = 0;
    // %n reports how many characters were read, so row advances to the next pair. For code 1 and
    // occ 3 the loop reads 5/9, 9/22 and 25/27, and the last one stays in e.
    std::sscanf(row, "%d/%d%n", &e.start, &e.step, &used);
    row += used;
  }
  // The shifts grow linearly with the class, and class 0 leaves the table as it is. Code 16 at
  // occurrence 4 is 21/30, moves by -1 and -1, and so becomes 17/26 in class 4.
  for (const auto& m : Moving)
    if (m.code == code && m.occ == occ) e = {e.start + m.start * sizeClass, e.step + m.step * sizeClass};
  return e;
}

std::vector<uint32_t> Model(uint32_t poc, int32_t sizeClass, const std::vector<int32_t>& codes) {
  std::vector<Entry> selected;
  int count[53] = {};
  // A sixth or later press of the same key selects nothing. Only the number of presses per key
  // matters, so the order of different keys does not change the result.
  for (int32_t code : codes)
    if (++count[code] <= 5) selected.push_back(Released(code, count[code], sizeClass));
  std::vector<uint32_t> cells(8 * size_t(poc), '0');
  for (uint32_t n = 0; n < cells.size(); ++n) {
    int hits = 0;
    for (Entry e : selected) hits += int32_t(n % uint32_t(e.step)) == e.start;
    // Two entries that hit the same cell cancel out. Codes 1, 1 in class 0 select 5/9 and 9/22:
    // cell 5 is hit once and becomes '1', while cell 185 is hit by both and stays '0'.
    if (hits % 2) cells[n] = '1';
  }
  return cells;
}

Bytes ModelMask(uint32_t poc, int32_t sizeClass, const std::vector<int32_t>& codes) {
  const std::vector<uint32_t> cells = Model(poc, sizeClass, codes);
  Bytes mask(poc);
  for (size_t n = 0; n < cells.size(); ++n)
    if (cells[n] == '1') mask[n / 8] |= uint8_t(0x80 >> n % 8);
  return mask;
}

int32_t Class(size_t poc) {
  int32_t c = 0;
  // Counts the thresholds that poc exceeds; a size equal to one stays in the lower class. So 130
  // bytes are class 0, 131 are class 1 and 1,800,301 are class 4.
  for (const size_t threshold : {130, 300, 4'300, 1'800'300}) c += poc > threshold;
  return c;
}

Bytes Encoded(const Bytes& doc, std::wstring_view labels) {
  // The mask depends on the length and labels, not on the content, so encoding the result again
  // with the same labels gives doc back.
  Bytes out = ModelMask(uint32_t(doc.size()), Class(doc.size()), CodesOf(labels));
  for (size_t i = 0; i < out.size(); ++i) out[i] ^= doc[i];
  return out;
}
