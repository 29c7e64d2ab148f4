// Open and Save as: the three states of the main dialog and every way between them.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/keypad.h"
#include "tests/support/model.h"

namespace e2e {
namespace {

enum class State { NoInput, InputChosen, OutputChosen };

// The enabled state of all 62 controls, and what the display shows while the keypad is off.
void ExpectState(App& app, State state, bool run) {
  const bool input = state != State::NoInput, output = state == State::OutputChosen;
  for (int id : {HelpButton, AboutButton, OpenButton, InLabel}) EXPECT_TRUE(app.Enabled(id)) << id;
  EXPECT_FALSE(app.Enabled(TopLabel));
  EXPECT_EQ(app.Enabled(SaveAsButton), input);
  EXPECT_EQ(app.Enabled(OutLabel), input);
  for (int id : KeyIds()) EXPECT_EQ(app.Enabled(id), output) << "key " << id;
  EXPECT_EQ(app.Enabled(ResetButton), output);
  EXPECT_EQ(app.Enabled(Display), output);
  EXPECT_EQ(app.Enabled(RunButton), run);
  if (!output) {
    EXPECT_EQ(app.Text(Display), IdlePattern);
  }
}

class FileSelection : public E2e {};

TEST_F(FileSelection, OpenCancelledRightAfterStartShowsThePrompts) {
  App app;
  app.CancelOpen();
  EXPECT_EQ(app.Text(InLabel), OpenPrompt);
  EXPECT_EQ(app.Text(OutLabel), SavePrompt);
  EXPECT_EQ(app.Text(TopLabel), TopLabelText);
  ExpectState(app, State::NoInput, false);
}

TEST_F(FileSelection, WalksThroughEveryTransition) {
  const std::wstring a = Doc(L"a.txt"), b = Doc(L"b.dat"), s1 = Doc(L"s1"), s2 = Doc(L"s2"), s3 = Doc(L"s3");
  Write(a, Random(100, 1));
  Write(b, Random(200, 2));
  struct Step {
    const char* what;
    std::function<void(App&)> act;
    State state;
    bool run;
    std::wstring display, in, out;
  };
  const std::wstring startIn(StartInLabel), startOut(StartOutLabel), idle(IdlePattern), blank(Blanks),
      openPrompt(OpenPrompt), savePrompt(SavePrompt);
  const Step steps[] = {
      {"start", [](App&) {}, State::NoInput, false, idle, startIn, startOut},
      {"Open cancelled", [](App& p) { p.CancelOpen(); }, State::NoInput, false, idle, openPrompt, savePrompt},
      {"Open a", [&](App& p) { p.Open(a); }, State::InputChosen, false, idle, a, savePrompt},
      {"Open b over a", [&](App& p) { p.Open(b); }, State::InputChosen, false, idle, b, savePrompt},
      {"Save as cancelled", [](App& p) { p.CancelSaveAs(); }, State::InputChosen, false, idle, b, savePrompt},
      {"Save as s1", [&](App& p) { p.SaveAs(s1); }, State::OutputChosen, false, blank, b, s1},
      {"five keys", [](App& p) { p.Type(L"ABCDE"); }, State::OutputChosen, true, Stars(5), b, s1},
      {"Open a keeps output and password", [&](App& p) { p.Open(a); }, State::OutputChosen, true, Stars(5), a, s1},
      {"Save as s2 empties the password, Run stays", [&](App& p) { p.SaveAs(s2); }, State::OutputChosen, true, blank, a,
       s2},
      {"six keys", [](App& p) { p.Type(L"QWERTY"); }, State::OutputChosen, true, Stars(6), a, s2},
      {"Save as cancelled after a password", [](App& p) { p.CancelSaveAs(); }, State::InputChosen, false, idle, a,
       savePrompt},
      {"Save as s3", [&](App& p) { p.SaveAs(s3); }, State::OutputChosen, false, blank, a, s3},
      {"five keys", [](App& p) { p.Type(L"12345"); }, State::OutputChosen, true, Stars(5), a, s3},
      {"Open cancelled from output chosen", [](App& p) { p.CancelOpen(); }, State::NoInput, false, idle, openPrompt,
       savePrompt},
      {"Open a again", [&](App& p) { p.Open(a); }, State::InputChosen, false, idle, a, savePrompt},
  };
  App app;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(app);
    ExpectState(app, step.state, step.run);
    EXPECT_EQ(app.Text(Display), step.display);
    EXPECT_EQ(app.Text(InLabel), step.in);
    EXPECT_EQ(app.Text(OutLabel), step.out);
  }
  app.Post(app.Main(), WM_CLOSE);
  EXPECT_EQ(app.WaitExit(), 0u);
  EXPECT_EQ(Files(), (Names{L"a.txt", L"b.dat"}));
}

// A cancelled Save as takes back the output alone: the label still shows the document, and the run
// must encode that document, not a prompt in its place.
TEST_F(FileSelection, ACancelledSaveAsKeepsTheDocumentThatTheRunEncodes) {
  const Bytes original = Random(1000, 9);
  Write(Doc(L"doc.txt"), original);
  {
    App app;
    app.Open(Doc(L"doc.txt"));
    app.CancelSaveAs();
    EXPECT_EQ(app.Text(InLabel), Doc(L"doc.txt"));
    app.SaveAs(Doc(L"out"));
    app.Type(L"KEPT5");
    RunToEnd(app);
  }
  EXPECT_EQ(Files(), (Names{L"doc.txt", L"out.txt"}));
  EXPECT_TRUE(Read(Doc(L"out.txt")) == Encoded(original, L"KEPT5"))
      << "the output is not the document encoded with the keys typed";
}

TEST_F(FileSelection, EveryDialogOpensOnAllWithAnEmptyNameAndWithoutOwner) {
  // Another name each time, so that the label tells when each command is done.
  const std::wstring docs[] = {Doc(L"doc0.txt"), Doc(L"doc1.txt")}, outs[] = {Doc(L"out0"), Doc(L"out1")};
  for (const std::wstring& doc : docs) Write(doc, Random(100, 3));
  const std::vector<std::wstring> openTypes = {L"All", L"Text   *.txt;*.doc", L"Picture   *.bmp;*.jpg;*gif",
                                               L"Music   *.mp3;*.wmp"};
  App app;
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time ? "second Open" : "first Open");
    app.Click(OpenButton);
    HWND open = app.WaitFileDialog(L"Open");
    EXPECT_EQ(FileTypes(open), openTypes);
    EXPECT_EQ(FileType(open), 0);
    EXPECT_EQ(FileName(open), L"");
    EXPECT_EQ(GetWindow(open, GW_OWNER), nullptr);
    EXPECT_TRUE(IsWindowEnabled(app.Main())) << "a file dialog leaves the main dialog enabled";
    PickFileType(open, 2);  // what the user picked is forgotten by the next dialog
    ASSERT_EQ(FileType(open), 2);
    app.Choose(open, docs[time]);
    app.WaitText(InLabel, docs[time]);
  }
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time ? "second Save as" : "first Save as");
    app.Click(SaveAsButton);
    HWND save = app.WaitFileDialog(L"Save As");
    EXPECT_EQ(FileTypes(save), std::vector<std::wstring>{L"All"});
    EXPECT_EQ(FileType(save), 0);
    EXPECT_EQ(FileName(save), L"");
    EXPECT_EQ(GetWindow(save, GW_OWNER), nullptr);
    EXPECT_TRUE(IsWindowEnabled(app.Main()));
    app.Choose(save, outs[time]);
    app.WaitText(OutLabel, outs[time]);
  }
}

TEST_F(FileSelection, TheDialogsRefuseAndAskAsTheirFlagsSay) {
  const std::wstring doc = Doc(L"doc.txt");
  Write(doc, Random(100, 6));
  App app;
  // Open takes only a file that exists.
  app.Click(OpenButton);
  HWND open = app.WaitFileDialog(L"Open");
  app.Enter(open, Doc(L"missing.txt"));
  app.Dismiss(app.WaitBoxOwnedBy(open));
  app.Choose(open, doc);
  app.WaitText(InLabel, doc);

  // Save as takes only a folder that exists, and asks before it takes the name of a file.
  app.Click(SaveAsButton);
  HWND save = app.WaitFileDialog(L"Save As");
  app.Enter(save, Doc(L"missing\\out"));
  app.Dismiss(app.WaitBoxOwnedBy(save));
  app.Enter(save, doc);
  app.Dismiss(app.WaitBoxOwnedBy(save), IDYES);
  app.WaitGone(save, "Save As to take an existing name");
  app.WaitText(OutLabel, doc);
  ExpectState(app, State::OutputChosen, false);
  EXPECT_EQ(Files(), Names{L"doc.txt"});
}

TEST_F(FileSelection, ASecondFileDialogLeavesTheFirstAlone) {
  const std::wstring first = Doc(L"first.txt"), second = Doc(L"second.txt");
  Write(first, Random(100, 7));
  Write(second, Random(100, 8));
  App app;
  app.Open(first);
  app.Click(OpenButton);
  HWND open = app.WaitFileDialog(L"Open");
  // The main dialog is enabled under a file dialog, but a second one would share the first's record:
  // the program ignores the press, which it handles without a loop of its own, so it is done by now.
  app.Click(SaveAsButton);
  EXPECT_EQ(app.FileDialogs(), std::vector<HWND>{open});
  app.Choose(open, second);
  app.WaitText(InLabel, second);
  EXPECT_EQ(app.Text(OutLabel), StartOutLabel);
}

// A chosen path of up to 255 characters fits its 256-character field and is used; a longer one,
// which the file dialog still gives, is refused and changes nothing.
struct Chosen {
  const char* name;
  bool open;  // Open, or Save as
  size_t length;
};
void PrintTo(const Chosen& c, std::ostream* out) { *out << c.name; }

class ChosenPath : public E2e, public ::testing::WithParamInterface<Chosen> {};

TEST_P(ChosenPath, FitsItsFieldOrIsRefusedAndChangesNothing) {
  const Chosen& c = GetParam();
  const std::wstring folder = LongFolder();
  const std::wstring name(c.length - folder.size() - 5, c.open ? L'n' : L's');
  const std::wstring path = folder + L"\\" + name + L".txt";
  ASSERT_EQ(path.size(), c.length);
  const Bytes original = Random(100, 4);
  Write(Doc(L"doc.txt"), Random(100, 5));
  if (c.open) Write(path, original);
  Names after = Files();

  App app;
  app.Ready(Doc(L"doc.txt"), Doc(L"out"), L"ABCDEF");
  app.Click(c.open ? OpenButton : SaveAsButton);
  app.Choose(app.WaitFileDialog(c.open ? L"Open" : L"Save As"), path);
  if (c.length >= 256) {
    // The program has handled the chosen path once a box is up or a label shows the path: a path
    // taken where it should be refused fails here at once.
    Until([&] { return !app.Boxes().empty() || app.Text(InLabel) == path || app.Text(OutLabel) == path; },
          "the program to refuse or take the chosen path");
    ASSERT_EQ(app.Boxes().size(), 1u) << "no box; the labels show " << Narrow(app.Text(InLabel)) << " and "
                                      << Narrow(app.Text(OutLabel));
    Box box = app.WaitBox(Warring);
    EXPECT_NE(box.text.find(L"too long"), std::wstring::npos) << Narrow(box.text);
    EXPECT_EQ(box.owner, nullptr);
    app.Dismiss(box);
    EXPECT_EQ(app.Text(InLabel), Doc(L"doc.txt"));
    EXPECT_EQ(app.Text(OutLabel), Doc(L"out"));
    EXPECT_EQ(app.Text(Display), Stars(6));
    ExpectState(app, State::OutputChosen, true);
    app.Post(app.Main(), WM_CLOSE);
    EXPECT_EQ(app.WaitExit(), 0u);
  } else if (c.open) {
    app.WaitText(InLabel, path);
    RunToEnd(app);
    ExpectDecodes(Doc(L"out.txt"), L"ABCDEF", original);
    after.push_back(L"out.txt");  // sorts after the rest
  } else {
    // The whole path is the stem: with the input's ".txt" the output no longer fits.
    app.WaitText(OutLabel, path);
    app.Type(L"ABCDE");
    app.Click(RunButton);
    Box box = app.WaitBox(Warring);
    EXPECT_EQ(box.text, L"The output path is too long");
    app.Dismiss(box);
  }
  EXPECT_EQ(Files(), after);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ChosenPath,
                         ::testing::Values(Chosen{"Open255", true, 255}, Chosen{"Open256", true, 256},
                                           Chosen{"Open257", true, 257}, Chosen{"Open259", true, 259},
                                           Chosen{"SaveAs255", false, 255}, Chosen{"SaveAs256", false, 256},
                                           Chosen{"SaveAs257", false, 257}, Chosen{"SaveAs259", false, 259}));

}  // namespace
}  // namespace e2e
