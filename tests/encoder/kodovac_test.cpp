// The flip table and the encoding pass, checked against a model written from the definition:
// cell n is inverted exactly when an odd number of the selected entries have n mod step == start.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "encoder/flip.h"
#include "encoder/kodovac.h"
#include "password/heslo.h"
#include "tests/encoder/fixture.h"

namespace {

constexpr uint32_t Guard = 0xDEADBEEF;

// A buffer of poc bytes' cells, all '0', followed by guard cells the pass must never touch.
struct Cells {
  explicit Cells(uint32_t poc, int32_t sizeClass) : cells(8 * poc + 64, '0') {
    std::fill(cells.begin() + 8 * poc, cells.end(), Guard);
    POC = poc;
    randCislo = sizeClass;
    pBuf = cells.data();
  }
  ~Cells() { pBuf = nullptr; }
  std::vector<uint32_t> Pass() {
    Kodovac();
    for (size_t i = 8 * POC; i < cells.size(); ++i) EXPECT_EQ(cells[i], Guard) << "cell " << i;
    return {cells.begin(), cells.begin() + 8 * POC};
  }
  std::vector<uint32_t> cells;
};

std::vector<uint32_t> Model(uint32_t poc, int32_t sizeClass, const std::vector<int32_t>& codes) {
  std::vector<Pair> selected;
  int count[KeyCount + 1] = {};
  for (int32_t code : codes)
    if (++count[code] <= 5) selected.push_back(FlipEntry(code, count[code], sizeClass));
  std::vector<uint32_t> cells(8 * poc, '0');
  for (uint32_t n = 0; n < cells.size(); ++n) {
    int hits = 0;
    for (Pair p : selected) hits += int32_t(n % uint32_t(p.step)) == p.start;
    if (hits % 2) cells[n] = '1';
  }
  return cells;
}

std::vector<uint32_t> Pass(uint32_t poc, int32_t sizeClass, const std::vector<int32_t>& codes) {
  Password(codes);
  return Cells(poc, sizeClass).Pass();
}

TEST(FlipTable, RulesHoldUnderEverySizeClass) {
  for (int32_t R = 0; R <= 4; ++R) {
    std::set<std::pair<int32_t, int32_t>> all;
    for (int32_t code = 1; code <= 52; ++code) {
      std::set<std::pair<int32_t, int32_t>> row;
      for (int32_t occ = 1; occ <= 5; ++occ) {
        const Pair p = FlipEntry(code, occ, R);
        EXPECT_TRUE(p.start >= 0 && p.start < p.step && p.step >= 5 && p.step <= 32) << code << "/" << occ;
        row.insert({p.start, p.step});
        all.insert({p.start, p.step});
      }
      EXPECT_EQ(row.size(), 5u) << "row " << code << " under size class " << R;
    }
    if (R == 0) {
      EXPECT_EQ(all.size(), 260u);
    }
  }
}

// The released table, written out once from the program that first encoded documents: start/step
// of every entry under size class 0, row by key code, columns by occurrence number 1..5.
constexpr const char* Released[52] = {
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

TEST(FlipTable, EveryEntryUnderEverySizeClassIsTheReleasedOne) {
  for (int32_t code = 1; code <= 52; ++code) {
    std::istringstream row(Released[code - 1]);
    for (int32_t occ = 1; occ <= 5; ++occ) {
      int32_t start = -1, step = -1;
      char slash = 0;
      row >> start >> slash >> step;
      int32_t dStart = 0, dStep = 0;
      for (const auto& m : Moving)
        if (m.code == code && m.occ == occ) dStart = m.start, dStep = m.step;
      for (int32_t R = 0; R <= 4; ++R) {
        const Pair p = FlipEntry(code, occ, R);
        EXPECT_EQ(p.start, start + dStart * R) << "key " << code << ", entry " << occ << ", size class " << R;
        EXPECT_EQ(p.step, step + dStep * R) << "key " << code << ", entry " << occ << ", size class " << R;
      }
    }
  }
}

TEST(Pass, MatchesTheModel) {
  const std::vector<std::vector<int32_t>> passwords = {
      {1, 2, 3, 4, 5},
      {52, 52, 52, 52, 52, 52, 52, 1},                                          // beyond the 5th entry
      {10, 20, 30, 40, 50, 11, 21, 31, 41, 51, 12, 22, 32, 42, 52, 13, 23, 33, 43, 14},
      {7, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8},
  };
  for (int32_t R = 0; R <= 4; ++R)
    for (const auto& codes : passwords)
      for (uint32_t poc : {4u, 37u, 1000u})
        EXPECT_EQ(Pass(poc, R, codes), Model(poc, R, codes)) << "size class " << R << ", " << poc << " bytes";
}

TEST(Pass, OnlyHowOftenEachKeyOccursCounts) {
  EXPECT_EQ(Pass(200, 2, {5, 17, 33, 48, 52}), Pass(200, 2, {52, 33, 5, 48, 17}));
  EXPECT_EQ(Pass(200, 2, {5, 5, 17, 5}), Pass(200, 2, {17, 5, 5, 5}));
  const auto five = Pass(200, 2, std::vector<int32_t>(5, 9));
  EXPECT_EQ(Pass(200, 2, std::vector<int32_t>(6, 9)), five);
  EXPECT_EQ(Pass(200, 2, std::vector<int32_t>(20, 9)), five);
  EXPECT_NE(Pass(200, 2, std::vector<int32_t>(4, 9)), five);
}

TEST(Pass, EmptyPositionsAndOddOccurrenceNumbersFlipNothing) {
  EXPECT_EQ(Pass(40, 0, {}), std::vector<uint32_t>(320, '0'));
  Password({3, 3, 3});
  HesloS[0].occ = 0;
  HesloS[1].occ = 6;
  HesloS[2].occ = -2;
  heslotxt[5] = 4;  // a code after empty positions still counts
  HesloS[5] = {4, 1};
  heslotxt[6] = 53;  // not a key
  HesloS[6] = {53, 1};
  EXPECT_EQ(Cells(40, 0).Pass(), Model(40, 0, {4}));
  EXPECT_EQ(HesloS[0].occ, 0);
  EXPECT_EQ(HesloS[1].occ, 0);
  EXPECT_EQ(HesloS[2].occ, 0);
  EXPECT_EQ(HesloS[5].occ, 1);
}

TEST(Pass, TwoPassesGiveTheCellsBack) {
  Password({1, 14, 27, 40, 40, 2, 15});
  for (int32_t R = 0; R <= 4; ++R) {
    Cells c(64, R);
    c.cells[3] = '1';
    c.cells[100] = '1';
    const auto before = c.cells;
    Kodovac();
    EXPECT_NE(c.cells, before);
    Kodovac();
    EXPECT_EQ(c.cells, before) << "size class " << R;
  }
}

TEST(Exch, ReachesTheLastCellBelowTheEndAndNoFurther) {
  Password({});
  {
    Cells c(4, 0);  // 32 cells: an entry whose start + step reaches 32 inverts its start alone
    Exch(20, 12);
    EXPECT_EQ(std::count(c.cells.begin(), c.cells.begin() + 32, '1'), 1);
    EXPECT_EQ(c.cells[20], uint32_t('1'));
    Exch(31, 32);
    EXPECT_EQ(c.cells[31], uint32_t('1'));
    Exch(32, 5);  // at the end already: nothing
    c.Pass();
  }
  Cells c(MaxPoc, 4);
  Exch(3, 7);
  const uint32_t last = (8 * MaxPoc - 1 - 3) / 7 * 7 + 3;
  EXPECT_EQ(c.cells[last], uint32_t('1'));
  EXPECT_EQ(c.cells[last - 7], uint32_t('1'));
  EXPECT_EQ(c.cells[last - 1], uint32_t('0'));
  c.Pass();
}

// Encoded documents depend on the table and on the key codes: these outputs must never change.
// A digest of a pass's cells (FNV-1a over their lowest bits), continued from h.
uint64_t Digest(const std::vector<uint32_t>& cells, uint64_t h = 14695981039346656037ull) {
  for (uint32_t c : cells) h = (h ^ (c & 1)) * 1099511628211ull;
  return h;
}

// The smallest document of each size class.
constexpr struct {
  uint32_t poc;
  int32_t sizeClass;
} Classes[] = {{4, 0}, {131, 1}, {301, 2}, {4301, 3}, {1800301, 4}};

TEST(Pass, GoldenOutputs) {
  const std::vector<int32_t> password = {1, 2, 3, 26, 27, 52, 52, 13, 40, 40, 40, 40, 40, 40};
  const uint64_t golden[] = {5506746839852162531u, 8458288591384955871u, 13075216260727126359u,
                             9664501521185520717u, 5813413467074646277u};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Digest(Pass(Classes[i].poc, Classes[i].sizeClass, password)), golden[i]) << i;
}

// Thirteen passwords, each of four keys typed five times, select all 260 entries between them.
TEST(Pass, GoldenOutputsOfEveryEntry) {
  const uint64_t golden[] = {15252367807096733541u, 1110080473033975364u, 17789119574565549196u,
                             9003685619801394514u, 4198344022260925788u};
  for (int i = 0; i < 5; ++i) {
    uint64_t h = Digest({});
    for (int32_t first = 1; first <= 52; first += 4) {
      std::vector<int32_t> password;
      for (int time = 0; time < 5; ++time)
        for (int32_t code = first; code < first + 4; ++code) password.push_back(code);
      h = Digest(Pass(Classes[i].poc, Classes[i].sizeClass, password), h);
    }
    EXPECT_EQ(h, golden[i]) << "size class " << Classes[i].sizeClass;
  }
}

}  // namespace
