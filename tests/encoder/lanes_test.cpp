// Expansion and compaction with each kind of loops the build has, forced in turn (a kind the
// processor lacks gives way to the next narrower one): the same cells and the same bytes from each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "encoder/lanes.h"
#include "tests/support/docs.h"
#include "tests/support/model.h"

namespace {

class Loops : public Docs, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Docs::SetUp();
    widestLoops = GetParam();
  }
  void TearDown() override {
    widestLoops = LoopKinds - 1;
    Docs::TearDown();
  }
};

TEST_P(Loops, ExpandMostSignificantBitFirst) {
  const Bytes doc = {0, 255, 128, 1, 65};
  const char* const cells = "00000000" "11111111" "10000000" "00000001" "01000001";
  Write(dir / "in", doc);
  SetPath(bufOpen, dir / "in");
  POC = uint32_t(doc.size());
  pBuf = static_cast<uint32_t*>(std::malloc(POC * 32 + 4));
  pBuf[8 * POC] = 7;  // beyond the cells: never written
  ASSERT_TRUE(TextBinary());
  EXPECT_EQ(pocet, 8 * POC);
  for (uint32_t n = 0; n < 8 * POC; ++n) EXPECT_EQ(pBuf[n], uint32_t(cells[n])) << "cell " << n;
  EXPECT_EQ(pBuf[8 * POC], 7u);
  std::free(pBuf);
  pBuf = nullptr;
}

TEST_P(Loops, CompactionTakesTheLowestBitOfEachCell) {
  // Cells of any value, odd for 1 and even for 0.
  const uint32_t cells[32] = {49, 48, 3, 2, 0xFFFFFFFF, 0xFFFFFFFE, 1, 0,  //
                              48, 48, 48, 48, 48, 48, 48, 51,              //
                              0, 0, 0, 0, 0, 0, 0, 0,                      //
                              7, 7, 7, 7, 7, 7, 7, 7};
  pBuf = static_cast<uint32_t*>(std::malloc(sizeof cells));
  std::memcpy(pBuf, cells, sizeof cells);
  POC = 4;
  SetPath(bufOpen, dir / "in.x");
  SetPath(bufSave, dir / "out");
  ASSERT_TRUE(BinaryText());
  std::free(pBuf);
  pBuf = nullptr;
  EXPECT_EQ(pocet, 32u);
  EXPECT_EQ(Read(dir / "out.x"), (Bytes{0xAA, 0x01, 0x00, 0xFF}));
}

// Whole runs in every size class, at each length's remainder modulo 8 (two lengths in the largest class),
// set against the model: the input XOR the mask of the password.
TEST_P(Loops, OutputIsTheInputXorTheModelsMask) {
  const std::vector<int32_t> codes = {1, 2, 3, 26, 27, 52, 52, 13, 40, 40, 40, 40, 40, 40, 9, 18, 36, 45, 50, 7};
  const struct {
    uint32_t smallest;
    int32_t sizeClass;
    uint32_t lengths;
  } classes[] = {{4, 0, 8}, {131, 1, 8}, {301, 2, 8}, {4301, 3, 8}, {1800301, 4, 2}};
  for (const auto& c : classes)
    for (uint32_t poc = c.smallest; poc < c.smallest + c.lengths; ++poc) {
      Password(codes);
      const Bytes doc = Random(poc, poc);
      Bytes expected = ModelMask(poc, c.sizeClass, codes);
      for (size_t i = 0; i < poc; ++i) expected[i] ^= doc[i];
      const Bytes out = Encode(doc);
      ASSERT_EQ(out.size(), expected.size()) << poc << " bytes";
      EXPECT_TRUE(out == expected) << poc << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Encoding, Loops, ::testing::Range(0, LoopKinds),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(loopKinds[info.param].name); });

}  // namespace
