// What the command line asks of a run: the output at exactly the path given, and a move that never
// replaces, not even a file that appears while the run writes.
#include <gtest/gtest.h>

#include "encoder/docfile.h"
#include "tests/support/docs.h"

namespace {

class Exact : public Docs {
 protected:
  void TearDown() override {
    saveExact = false;
    neverReplace = false;
    Docs::TearDown();
  }
};

TEST_F(Exact, OutputTakesThePathAsGiven) {
  Write(dir / "in.txt", Random(100, 1));
  saveExact = true;
  EXPECT_EQ(Run(dir / "in.txt", dir / "out"), Outcome::Finished);
  EXPECT_EQ(Files(), (std::vector<fs::path>{"in.txt", "out"}));
  EXPECT_EQ(Read(dir / "out").size(), 100u);
  saveExact = false;  // the dialog's rule again: the input's extension appended
  EXPECT_EQ(Run(dir / "in.txt", dir / "out"), Outcome::Finished);
  EXPECT_EQ(Files(), (std::vector<fs::path>{"in.txt", "out", "out.txt"}));
}

TEST_F(Exact, MoveThatKeepsLeavesAnExistingFileAndItsNewOne) {
  Write(dir / "there", Random(20, 2));
  wchar_t made[TempLen];
  FILE* f = CreateTemp(Wide(dir / "there").c_str(), 1, made);
  ASSERT_NE(f, nullptr);
  const Bytes doc = Random(10, 1);
  fwrite(doc.data(), 1, doc.size(), f);
  ASSERT_TRUE(Commit(f));
  neverReplace = true;
  EXPECT_EQ(MoveOver(f, made, Wide(dir / "there").c_str()), Moved::Not);
  EXPECT_EQ(Read(dir / "there"), Random(20, 2));
  EXPECT_EQ(MoveOver(f, made, Wide(dir / "free").c_str()), Moved::Done);
  fclose(f);
  RemoveClosedTemp(made);
  EXPECT_EQ(Files(), (std::vector<fs::path>{"free", "there"}));
  EXPECT_EQ(Read(dir / "free"), doc);
}

}  // namespace
