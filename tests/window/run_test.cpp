// Whole uses of the program, from Open to the closing message, and what the output holds. Expected
// outputs follow from what the encoding is: the input XOR a mask that depends only on how often each
// key was typed (not on the order), on the document's length and on its size class; a document
// encoded twice with the same keys is the original, and no keys at all give an exact copy. Format
// sets outputs against the model of the pass.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/keypad.h"
#include "tests/support/model.h"

namespace e2e {
namespace {

// Where the documents lie and what is typed.
struct Trip {
  const char* name;
  std::wstring_view folder, input, stem, keys;
};
void PrintTo(const Trip& t, std::ostream* out) { *out << t.name; }

class Journey : public E2e, public ::testing::WithParamInterface<Trip> {};

TEST_P(Journey, EncodesAndASecondStartWithTheSameKeysRestores) {
  const Trip& trip = GetParam();
  const std::wstring folder = trip.folder.empty() ? dir_ : Doc(trip.folder);
  std::filesystem::create_directories(folder);
  const std::wstring input = folder + L"\\" + std::wstring(trip.input), stem = folder + L"\\" + std::wstring(trip.stem);
  const std::wstring output = stem + L".txt";
  const Bytes original = Random(5000, 11);
  Write(input, original);
  {
    App app;
    app.Open(input);
    EXPECT_EQ(app.Text(InLabel), input);
    app.SaveAs(stem);
    EXPECT_EQ(app.Text(OutLabel), stem);
    for (size_t n = 1; n <= trip.keys.size(); ++n) {
      app.Type(trip.keys.substr(n - 1, 1));
      EXPECT_EQ(app.Text(Display), Stars(n));
      EXPECT_EQ(app.Enabled(RunButton), n >= 5) << n << " keys";
    }
    RunToEnd(app);
  }
  Names written = {std::filesystem::relative(input, dir_).wstring(), std::filesystem::relative(output, dir_).wstring()};
  std::sort(written.begin(), written.end());
  EXPECT_EQ(Files(), written);
  EXPECT_EQ(Read(input), original);
  const Bytes encoded = Read(output);
  EXPECT_EQ(encoded.size(), original.size());
  EXPECT_NE(encoded, original);
  ExpectDecodes(output, trip.keys, original);
}

INSTANTIATE_TEST_SUITE_P(Whole, Journey,
                         ::testing::Values(Trip{"Plain", L"", L"report.txt", L"report-enc", L"MEADOW7"},
                                           Trip{"NonAsciiPath", L"Dokumenty \u011b\u0161\u010d\u0159 \u00a3\u20ac",
                                                L"zpr\u00e1va \u00fa\u010det.txt", L"\u0161ifra", L"\u00a3$@\u00a3$"}));

class DialogKeypad : public E2e {};

TEST_F(DialogKeypad, EveryKeyTypesOneCharacterAndRunFollowsTheCount) {
  Write(Doc(L"doc.txt"), Random(100, 12));
  App app;
  app.Open(Doc(L"doc.txt"));
  app.SaveAs(Doc(L"out"));
  EXPECT_EQ(app.Text(Display), Blanks);
  size_t typed = 0;
  for (int id : KeyIds()) {
    SCOPED_TRACE("key " + std::to_string(id));
    app.Click(id);
    ++typed;
    EXPECT_EQ(app.Text(Display), Stars(typed));
    EXPECT_EQ(app.Enabled(RunButton), typed >= 5);
    if (typed == 20) {
      app.Click(id);  // a 21st press is ignored
      EXPECT_EQ(app.Text(Display), Stars(20));
      app.Click(ResetButton);
      typed = 0;
      EXPECT_EQ(app.Text(Display), Blanks);
      EXPECT_FALSE(app.Enabled(RunButton));
      EXPECT_TRUE(app.Enabled(id));
      EXPECT_TRUE(app.Enabled(ResetButton));
    }
  }
  // Reset with an empty password still disables Run.
  app.SaveAs(Doc(L"out"));
  ASSERT_EQ(app.Text(Display), Blanks);
  ASSERT_TRUE(app.Enabled(RunButton));
  app.Click(ResetButton);
  EXPECT_FALSE(app.Enabled(RunButton));
  EXPECT_EQ(app.Text(Display), Blanks);
}

class Runs : public E2e {};

TEST_F(Runs, RunEnabledAfterASecondSaveAsWritesAnExactCopy) {
  const Bytes original = Random(3000, 13);
  Write(Doc(L"photo.jpg"), original);
  {
    App app;
    app.Ready(Doc(L"photo.jpg"), Doc(L"first"), L"PASSWORD");
    app.SaveAs(Doc(L"second"));
    EXPECT_EQ(app.Text(Display), Blanks);
    ASSERT_TRUE(app.Enabled(RunButton));
    RunToEnd(app);
  }
  EXPECT_EQ(Files(), (Names{L"photo.jpg", L"second.jpg"}));
  EXPECT_TRUE(Read(Doc(L"second.jpg")) == original);
}

TEST_F(Runs, OpenAfterThePasswordKeepsTheOutputAndThePassword) {
  const Bytes first = Random(800, 14), second = Random(900, 15);
  Write(Doc(L"first.txt"), first);
  Write(Doc(L"second.dat"), second);
  {
    App app;
    app.Ready(Doc(L"first.txt"), Doc(L"out"), L"KEEP12");
    app.Open(Doc(L"second.dat"));
    EXPECT_EQ(app.Text(InLabel), Doc(L"second.dat"));
    EXPECT_EQ(app.Text(OutLabel), Doc(L"out"));
    EXPECT_EQ(app.Text(Display), Stars(6));
    RunToEnd(app);
  }
  EXPECT_EQ(Files(), (Names{L"first.txt", L"out.dat", L"second.dat"}));
  EXPECT_NE(Read(Doc(L"out.dat")), second);
  ExpectDecodes(Doc(L"out.dat"), L"KEEP12", second);
}

// Passwords that must encode a document alike.
struct Alike {
  const char* name;
  size_t size;
  std::vector<std::wstring> passwords;
};
void PrintTo(const Alike& a, std::ostream* out) { *out << a.name; }

class SameOutput : public E2e, public ::testing::WithParamInterface<Alike> {};

TEST_P(SameOutput, ForPasswordsThatSelectTheSameEntries) {
  const Bytes original = Random(GetParam().size, 16);
  Write(Doc(L"in.bin"), original);
  std::vector<Bytes> outputs;
  for (size_t i = 0; i < GetParam().passwords.size(); ++i) {
    const std::wstring stem = Doc(L"out" + std::to_wstring(i));
    Encode(Doc(L"in.bin"), stem, GetParam().passwords[i]);
    outputs.push_back(Read(stem + L".bin"));
  }
  EXPECT_NE(outputs[0], original);
  for (size_t i = 1; i < outputs.size(); ++i)
    EXPECT_TRUE(outputs[i] == outputs[0])
        << Narrow(GetParam().passwords[i]) << " and " << Narrow(GetParam().passwords[0]) << " encode differently";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SameOutput,
    ::testing::Values(Alike{"InAnyOrder", 1000, {L"CLOUD7", L"7DUOLC", L"LC7OUD"}},
                      Alike{"AKeyCountsFiveTimesAtMost", 130, {L"AAAAA", L"AAAAAA", std::wstring(20, L'A')}},
                      Alike{"TheKeyWithoutLabelAndThePound", 300, {L" \u00a3 \u00a3x", L"x\u00a3 \u00a3 "}}));

class Mask : public E2e {};

TEST_F(Mask, AFifthEntryOfAKeyDiffersFromAFirstOfAnother) {
  // Under size class 0 no two entries select the same bits.
  Write(Doc(L"in.bin"), Random(130, 17));
  Encode(Doc(L"in.bin"), Doc(L"five"), L"AAAAA");
  Encode(Doc(L"in.bin"), Doc(L"four"), L"AAAAB");
  EXPECT_NE(Read(Doc(L"five.bin")), Read(Doc(L"four.bin")));
}

TEST_F(Mask, DependsOnTheLengthAndNotOnTheContent) {
  // A document of zeros encodes to the mask itself; within one size class a shorter document's
  // mask is the start of a longer one's.
  const Bytes longer = Random(9000, 18);
  Write(Doc(L"zeros.bin"), Bytes(5000, 0));
  Write(Doc(L"noise.bin"), longer);
  Encode(Doc(L"zeros.bin"), Doc(L"zeros-enc"), L"VELLORAN");
  Encode(Doc(L"noise.bin"), Doc(L"noise-enc"), L"VELLORAN");
  const Bytes mask = Read(Doc(L"zeros-enc.bin"));
  Bytes start = Xor(longer, Read(Doc(L"noise-enc.bin")));
  start.resize(5000);
  EXPECT_NE(mask, Bytes(5000, 0));
  EXPECT_TRUE(mask == start);
}

// What the program writes must decode in every correct build, so its output is set against the
// model of the pass (tests/support/model.h) for the key codes of the document format, not against
// the program itself. The three runs press all 52 keys between them, some more than once.
struct Typed {
  const char* name;
  size_t bytes;
  std::wstring_view keys;
};
void PrintTo(const Typed& t, std::ostream* out) { *out << t.name; }

class Format : public E2e, public ::testing::WithParamInterface<Typed> {};

TEST_P(Format, OutputIsTheInputXorTheModelsMaskOfTheTypedKeys) {
  const Typed& t = GetParam();
  const Bytes original = Random(t.bytes, 28);
  Write(Doc(L"in.bin"), original);
  Encode(Doc(L"in.bin"), Doc(L"out"), t.keys);
  const Bytes expected = Encoded(original, t.keys);
  const Bytes output = Read(Doc(L"out.bin"));
  ASSERT_EQ(output.size(), expected.size());
  const auto wrong = std::mismatch(output.begin(), output.end(), expected.begin()).first;
  EXPECT_TRUE(wrong == output.end()) << "the first wrong byte is byte " << wrong - output.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Format,
    ::testing::Values(Typed{"SizeClass0", 130, L"AABCADEFAGHIJAKLMANB"},  // A six times: the sixth inverts nothing
                      Typed{"SizeClass2", 2000, L"90@\u00a3$ =<>+-x/%!?()\u00a3 "},  // the key without label twice
                      Typed{"SizeClass3", 4301, L"OPQRSTUVWXYZ12345678"}));

// The smallest and the largest document that the program takes.
struct Size {
  const char* name;
  size_t bytes;
};
void PrintTo(const Size& s, std::ostream* out) { *out << s.name; }

class RoundTrip : public E2e, public ::testing::WithParamInterface<Size> {};

TEST_P(RoundTrip, TheSameKeysRestoreTheDocumentByteForByte) {
  const Bytes original = Random(GetParam().bytes, 19);
  Write(Doc(L"doc.bin"), original);
  Encode(Doc(L"doc.bin"), Doc(L"enc"), L"ROUNDTRIP");
  EXPECT_EQ(Read(Doc(L"enc.bin")).size(), original.size());
  ExpectDecodes(Doc(L"enc.bin"), L"ROUNDTRIP", original);
}

INSTANTIATE_TEST_SUITE_P(Limits, RoundTrip, ::testing::Values(Size{"Smallest", 4}, Size{"Largest", 2'800'000}));

// Runs that the program refuses, and what the user can do next.
struct Refusal {
  const char* name;
  uint64_t bytes;
  std::wstring_view caption, text;
};
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class DialogRefused : public E2e, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DialogRefused, ThenAnotherDocumentRunsWithThePasswordTypedBefore) {
  const Bytes good = Random(2000, 20);
  Sized(Doc(L"refused.txt"), GetParam().bytes);
  Write(Doc(L"good.txt"), good);
  {
    App app;
    app.Ready(Doc(L"refused.txt"), Doc(L"out"), L"VELLORAN");
    app.Click(RunButton);
    Box box = app.WaitBox(GetParam().caption);
    EXPECT_EQ(box.text, GetParam().text);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_TRUE(IsWindowEnabled(app.Main()));
    app.Dismiss(box);
    EXPECT_TRUE(app.Boxes().empty());
    EXPECT_EQ(app.Text(InLabel), Doc(L"refused.txt"));
    EXPECT_EQ(app.Text(OutLabel), Doc(L"out"));
    EXPECT_EQ(app.Text(Display), Stars(8));
    EXPECT_TRUE(app.Enabled(RunButton));
    EXPECT_EQ(Files(), (Names{L"good.txt", L"refused.txt"}));

    app.Open(Doc(L"good.txt"));
    RunToEnd(app);
  }
  EXPECT_EQ(Files(), (Names{L"good.txt", L"out.txt", L"refused.txt"}));
  EXPECT_NE(Read(Doc(L"out.txt")), good);
  ExpectDecodes(Doc(L"out.txt"), L"VELLORAN", good);
}

// 4 GiB and a little more, so that a byte count that wraps around would look small; refused at once.
INSTANTIATE_TEST_SUITE_P(Sizes, DialogRefused,
                         ::testing::Values(Refusal{"Empty", 0, SmallCaption, SmallText},
                                           Refusal{"ThreeBytes", 3, SmallCaption, SmallText},
                                           Refusal{"OneByteTooMany", 2'800'001, BigCaption, BigText},
                                           Refusal{"FourGiB", (uint64_t(1) << 32) + 1000, BigCaption, BigText}));

class BoxWithoutOwner : public E2e {};

TEST_F(BoxWithoutOwner, RunFromInsideTheSmallFileBoxWorksAsFromIdle) {
  const Bytes good = Random(1500, 21);
  Write(Doc(L"small.txt"), Bytes(3, 's'));
  Write(Doc(L"good.txt"), good);
  {
    App app;
    app.Ready(Doc(L"small.txt"), Doc(L"out"), L"INSIDE");
    app.Click(RunButton);
    Box small = app.WaitBox(SmallCaption);
    // The box has no owner: the main dialog takes commands while it is shown.
    app.Open(Doc(L"good.txt"));
    EXPECT_EQ(app.Text(InLabel), Doc(L"good.txt"));
    app.Click(RunButton);
    Box closing = app.WaitBox(ClosingCaption, small.window);
    EXPECT_EQ(closing.text, ClosingText);
    EXPECT_EQ(closing.owner, app.Main());
    EXPECT_EQ(app.Boxes().size(), 2u);
    app.Dismiss(closing);
    // The finished run has ended the dialog; the program ends once the first box is answered.
    EXPECT_FALSE(IsWindowVisible(app.Main()));
    ASSERT_TRUE(IsWindowVisible(small.window));
    EXPECT_EQ(Files(), (Names{L"good.txt", L"out.txt", L"small.txt"}));
    app.Dismiss(small);
    EXPECT_EQ(app.WaitExit(), 0u);
  }
  EXPECT_EQ(Files(), (Names{L"good.txt", L"out.txt", L"small.txt"}));
  ExpectDecodes(Doc(L"out.txt"), L"INSIDE", good);
}

// The output's name: the stem, then the input path from its last full stop on, or "(2)".
struct Naming {
  const char* name;
  std::wstring_view input, stem, output;
};
void PrintTo(const Naming& n, std::ostream* out) { *out << n.name; }

// The documents lie in the test prefix's Public folder: an input without a full stop in its name has
// none in its whole path there, wherever the checkout lies.
class OutputName : public E2e, public ::testing::WithParamInterface<Naming> {
 protected:
  void SetUp() override {
    const std::wstring docs = PublicDocuments();
    ASSERT_FALSE(docs.empty());
    MakeFolder(docs);
  }
};

TEST_P(OutputName, FollowsTheStemAndTheInputsLastFullStop) {
  const Naming& n = GetParam();
  ASSERT_EQ(dir_.find(L'.'), std::wstring::npos) << Narrow(dir_);
  Write(Doc(n.input), Random(100, 27));
  Encode(Doc(n.input), Doc(n.stem), L"NAMES");
  Names written = {std::wstring(n.input), std::wstring(n.output)};
  std::sort(written.begin(), written.end());
  EXPECT_EQ(Files(), written);
}

INSTANTIATE_TEST_SUITE_P(Whole, OutputName,
                         ::testing::Values(Naming{"LastExtension", L"backup.tar.gz", L"enc", L"enc.gz"},
                                           Naming{"NoFullStop", L"readme", L"enc", L"enc(2)"},
                                           Naming{"StemWithExtension", L"report.txt", L"enc.txt", L"enc.txt.txt"}));

class Paths : public E2e {};

TEST_F(Paths, AnOutputThatNamesTheInputReplacesItWithItsEncodedForm) {
  const Bytes original = Random(2500, 23);
  Write(Doc(L"doc.txt"), original);
  Encode(Doc(L"doc.txt"), Doc(L"doc"), L"SELF5");
  EXPECT_EQ(Files(), Names{L"doc.txt"});
  const Bytes encoded = Read(Doc(L"doc.txt"));
  EXPECT_EQ(encoded.size(), original.size());
  EXPECT_NE(encoded, original);
  Encode(Doc(L"doc.txt"), Doc(L"doc"), L"SELF5");
  EXPECT_TRUE(Read(Doc(L"doc.txt")) == original);
}

// So deep a folder that the new file beside the longest output a path field holds takes the long
// form of its path, as Windows needs.
TEST_F(Paths, TheLongestOutputInADeepFolderIsWritten) {
  const Bytes original = Random(900, 26);
  Write(Doc(L"doc.txt"), original);
  std::wstring folder = LongFolder();
  folder += L"\\" + std::wstring(249 - folder.size() - 1, L'e');
  std::filesystem::create_directory(folder);
  const std::wstring output = folder + L"\\a.txt";
  ASSERT_EQ(output.size(), 255u);
  Encode(Doc(L"doc.txt"), folder + L"\\a", L"DEEP5");
  EXPECT_EQ(Files(), (Names{std::filesystem::relative(output, dir_).wstring(), L"doc.txt"}));
  ExpectDecodes(output, L"DEEP5", original);
}

// Outputs that cannot be written; the user can choose another and run.
struct Unwritable {
  const char* name;
  std::wstring_view input;  // under the test's folder
  bool longStem;            // 253 characters: with ".txt" 258 of the 256 a path field holds
  std::wstring_view text;   // the box's text, or for our own box a part of it
  bool whole;
};
void PrintTo(const Unwritable& u, std::ostream* out) { *out << u.name; }

class RefusedOutput : public E2e, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(RefusedOutput, ShowsWarringWritesNothingAndTheProgramGoesOn) {
  const Unwritable& u = GetParam();
  std::filesystem::create_directory(Doc(L"my.files"));
  Write(Doc(u.input), Random(600, 24));
  const Bytes good = Random(700, 25);
  Write(Doc(L"good.txt"), good);
  const std::wstring folder = u.longStem ? LongFolder() : dir_;
  const std::wstring stem = u.longStem ? folder + L"\\" + std::wstring(253 - folder.size() - 1, L's') : Doc(L"enc");
  const Names before = Files();
  App app;
  app.Open(Doc(u.input));
  app.SaveAs(stem);
  EXPECT_EQ(app.Text(OutLabel), stem);
  app.Type(L"REFUSE");
  app.Click(RunButton);
  Box box = app.WaitBox(Warring);
  if (u.whole) {
    EXPECT_EQ(box.text, u.text);
  } else {
    EXPECT_NE(box.text.find(u.text), std::wstring::npos) << Narrow(box.text);
  }
  EXPECT_EQ(box.owner, nullptr);
  app.Dismiss(box);
  EXPECT_EQ(Files(), before);

  app.Ready(Doc(L"good.txt"), Doc(L"good-enc"), L"AGAIN");
  RunToEnd(app);
  ExpectDecodes(Doc(L"good-enc.txt"), L"AGAIN", good);
}

// The output takes ".files\readme" from the input's path, and there is no folder "enc.files".
INSTANTIATE_TEST_SUITE_P(Paths, RefusedOutput,
                         ::testing::Values(Unwritable{"FullStopInAFolderName", L"my.files\\readme", false, CantSave,
                                                      true},
                                           Unwritable{"NoLongerFits", L"doc.txt", true, L"too long", false}));

}  // namespace
}  // namespace e2e
