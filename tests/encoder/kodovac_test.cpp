// The flip table and the encoding pass, checked against the released table and a model written from
// the definition (tests/support/model.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "encoder/flip.h"
#include "encoder/kodovac.h"
#include "password/heslo.h"
#include "tests/support/docs.h"
#include "tests/support/fnv.h"
#include "tests/support/model.h"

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

std::vector<uint32_t> Pass(uint32_t poc, int32_t sizeClass, const std::vector<int32_t>& codes) {
  Password(codes);
  return Cells(poc, sizeClass).Pass();
}

TEST(FlipTable, EveryEntryUnderEverySizeClassIsTheReleasedOne) {
  for (int32_t code = 1; code <= 52; ++code)
    for (int32_t occ = 1; occ <= 5; ++occ)
      for (int32_t R = 0; R <= 4; ++R) {
        const Pair p = FlipEntry(code, occ, R);
        const Entry e = Released(code, occ, R);
        EXPECT_EQ((std::pair{p.start, p.step}), (std::pair{e.start, e.step}))
            << "key " << code << ", entry " << occ << ", size class " << R;
      }
}

// Each key's row operation, reached through the pass, inverts its own entry and nothing else: 64
// cells show every start and step. The inverted cells of one character with each occurrence number.
TEST(Pass, EachKeyAndOccurrenceInvertsItsOwnEntry) {
  for (int32_t R = 0; R <= 4; ++R)
    for (int32_t code = 1; code <= 52; ++code)
      for (int32_t occ = 1; occ <= 5; ++occ) {
        Password({});
        heslotxt[7] = code;
        HesloS[7] = {code, occ};
        const Pair p = FlipEntry(code, occ, R);
        std::vector<uint32_t> expected(64, '0');
        for (int32_t n = p.start; n < 64; n += p.step) expected[size_t(n)] = '1';
        EXPECT_EQ(Cells(8, R).Pass(), expected) << "key " << code << ", entry " << occ << ", size class " << R;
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

// The pass works on stretches of 8,192 cells (1,024 bytes) in turn, so an entry's progression goes
// on from one stretch into the next. Steps 8, 16 and 32 divide the stretch; the others do not.
TEST(Pass, MatchesTheModelAcrossStretches) {
  const struct {
    uint32_t poc;
    int32_t sizeClass;
    std::vector<int32_t> codes;
  } cases[] = {
      {1025, 2, {19, 19, 19, 19, 47, 47, 6, 48, 7, 1, 2, 3}},  // 8 of the second stretch's cells
      {4301, 3, {52, 52, 26, 26, 26, 26, 26, 3, 3, 3, 3, 10, 20, 30, 40, 50, 16, 16, 16, 16}},
      {1800301, 4, {49, 49, 11, 13, 44, 44, 44, 44}},  // the smallest of size class 4
  };
  for (const auto& c : cases) {
    const auto cells = Pass(c.poc, c.sizeClass, c.codes), model = Model(c.poc, c.sizeClass, c.codes);
    ASSERT_EQ(cells.size(), model.size());
    const auto wrong = std::mismatch(cells.begin(), cells.end(), model.begin()).first;
    EXPECT_TRUE(wrong == cells.end()) << c.poc << " bytes: the first wrong cell is " << wrong - cells.begin();
  }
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
uint64_t Digest(const std::vector<uint32_t>& cells, uint64_t h = Fnv1aBasis) {
  for (uint32_t c : cells) h = Fnv1a(h, uint8_t(c & 1));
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
