// The main dialog as it opens, Help and About, the keys that must do nothing, and closing.
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "resources/ids.h"
#include "tests/support/e2e.h"
#include "tests/support/template.h"

namespace e2e {
namespace {

RECT ClientRect(HWND dialog, HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

struct Units {
  int x, y;  // dialog base units, in pixels
};

void ExpectAt(const RECT& r, const Place& p, Units u) {
  EXPECT_EQ(r.left, MulDiv(p.x, u.x, 4));
  EXPECT_EQ(r.top, MulDiv(p.y, u.y, 8));
  EXPECT_EQ(r.right - r.left, MulDiv(p.cx, u.x, 4));
  EXPECT_EQ(r.bottom - r.top, MulDiv(p.cy, u.y, 8));
}

// The base units of a dialog's font, found from where one control of known place lies.
Units UnitsOf(HWND dialog, HWND control, const Place& p) {
  const RECT r = ClientRect(dialog, control);
  for (int x = 1; x < 64; ++x)
    for (int y = 1; y < 64; ++y)
      if (r.left == MulDiv(p.x, x, 4) && r.right - r.left == MulDiv(p.cx, x, 4) && r.top == MulDiv(p.y, y, 8) &&
          r.bottom - r.top == MulDiv(p.cy, y, 8))
        return {x, y};
  ADD_FAILURE() << "control " << GetDlgCtrlID(control) << " is not where its template places it";
  return {4, 8};
}

// A dialog's client area: where it lies against the origin counted from, and its size.
void ExpectClientAt(HWND dialog, POINT from, const Place& p, Units u) {
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  RECT client;
  GetClientRect(dialog, &client);
  ExpectAt({origin.x - from.x, origin.y - from.y, origin.x - from.x + client.right, origin.y - from.y + client.bottom},
           p, u);
}

// A dialog's client area in pixels at 96 DPI, the test prefix's own: it follows from the metrics of
// the dialog's font, which another font in its place changes.
void ExpectClientPixels(HWND dialog, SIZE pixels) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 96);
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, pixels.cx) << "client width";
  EXPECT_EQ(client.bottom, pixels.cy) << "client height";
}

class StartUp : public E2e {};

TEST_F(StartUp, ShowsEveryControlOfTheTemplateInPlace) {
  App app;
  HWND dlg = app.Main();
  wchar_t title[64];
  GetWindowTextW(dlg, title, 64);
  EXPECT_STREQ(title, L"Velloran-Alder");
  LONG style = GetWindowLongW(dlg, GWL_STYLE);
  EXPECT_EQ(style & (WS_POPUP | WS_CHILD | WS_MAXIMIZEBOX), 0) << std::hex << style;
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), nullptr);
  EXPECT_TRUE(IsWindowEnabled(dlg));

  // Counted from the screen's top left corner.
  const Units units = UnitsOf(dlg, app.Item(HelpButton), {200, 0, 32, 14});
  ExpectClientAt(dlg, {0, 0}, {6, 18, 266, 170}, units);
  ExpectClientPixels(dlg, {466, 340});

  HWND child = GetWindow(dlg, GW_CHILD);
  for (const TemplateControl& c : MainControls()) {
    SCOPED_TRACE("control " + std::to_string(c.id));
    ASSERT_NE(child, nullptr) << "fewer than 62 controls";
    EXPECT_EQ(GetDlgCtrlID(child), c.id);
    EXPECT_EQ(ClassOf(child), c.button ? L"Button" : L"Static");
    EXPECT_EQ(TextOf(child), c.text);
    EXPECT_EQ(IsWindowEnabled(child), !(c.style & WS_DISABLED));
    EXPECT_TRUE(IsWindowVisible(child));
    // At run time the border of a framed label is drawn as a client edge.
    EXPECT_EQ(GetWindowLongW(child, GWL_STYLE), LONG(c.style & ~WS_BORDER)) << std::hex;
    EXPECT_EQ(!!(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE), !!(c.style & WS_BORDER));
    ExpectAt(ClientRect(dlg, child), c.place, units);
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr) << "more than 62 controls";
}

TEST_F(StartUp, FocusIsOnHelpAndSpaceOpensIt) {
  App app;
  // The key goes down and up in two messages, and Wine may still be activating the new window
  // between them, for a while under load: a focus change then takes back the press. Once both are
  // handled, Help shows if the press counted (it shows before its own loop runs); if not, the key is
  // pressed again.
  HWND help = nullptr;
  Until(
      [&] {
        app.WaitFocus(HelpButton);
        PostMessageW(app.Item(HelpButton), WM_KEYDOWN, VK_SPACE, 0x00390001);
        app.Post(app.Item(HelpButton), WM_KEYUP, VK_SPACE, 0xC0390001);
        return (help = app.FindDialog(HelpTitle)) != nullptr;
      },
      "Space on Help to open it");
  app.Post(help, WM_CLOSE);
  app.WaitGone(help, "Help to close");
}

TEST_F(StartUp, EscapeAndOkDoNothing) {
  App app;
  app.WaitFocus(HelpButton);
  PostMessageW(app.Item(HelpButton), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  app.Post(app.Item(HelpButton), WM_KEYUP, VK_ESCAPE, 0xC0010001);
  app.Post(app.Main(), WM_COMMAND, IDCANCEL);
  app.Post(app.Main(), WM_COMMAND, IDOK);
  EXPECT_TRUE(app.Running());
  EXPECT_TRUE(IsWindowVisible(app.Main()));
  EXPECT_TRUE(app.Boxes().empty());
  // The dialog still takes commands, told apart by the identifier whatever their notification code.
  app.Post(app.Main(), WM_COMMAND, MAKEWPARAM(AboutButton, 0x1234));
  app.Post(app.WaitDialog(AboutTitle), WM_CLOSE);
}

// The window class shows the icon group's 48-pixel image, large and small alike: the one this
// process loads from the program's file with the same call.
TEST_F(StartUp, TheClassIconsAreThe48PixelImage) {
  HMODULE exe = LoadLibraryExW(Win(VELLORAN_EXE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  HANDLE loaded = LoadImageW(exe, MAKEINTRESOURCEW(IDI_VELLORAN), IMAGE_ICON, 48, 48, LR_CREATEDIBSECTION);
  const IconImage expected = ReadIcon(static_cast<HICON>(loaded));
  DestroyIcon(static_cast<HICON>(loaded));
  FreeLibrary(exe);
  ASSERT_EQ(expected.width, 48);
  ASSERT_EQ(expected.height, 48);

  App app;
  const ClassIcons icons = app.Icons();
  for (const auto& [which, icon] : {std::pair{"large", &icons.big}, {"small", &icons.small}}) {
    EXPECT_EQ(icon->width, 48) << which;
    EXPECT_EQ(icon->height, 48) << which;
    EXPECT_TRUE(*icon == expected) << "the " << which << " icon shows other pixels";
  }
}

// Help and About.
struct Info {
  const char* name;
  int button;
  std::wstring_view title;
  Place dialog, text;
  SIZE pixels;  // its client area at 96 DPI
};
void PrintTo(const Info& i, std::ostream* out) { *out << i.name; }

class InfoBox : public E2e, public ::testing::WithParamInterface<Info> {};

// The lines of a text, each of which must end in \r\n.
std::vector<std::wstring> Lines(std::wstring_view text) {
  std::vector<std::wstring> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 2) {
    end = text.find(L"\r\n", at);
    if (end == std::wstring_view::npos) {
      ADD_FAILURE() << "a line without \\r\\n at the end: " << Narrow(text.substr(at));
      break;
    }
    lines.emplace_back(text.substr(at, end - at));
  }
  return lines;
}

// The maker's e-mail address (line 6) and notice (line 8) are the maker's own: only their frame is
// fixed; the other lines are the About text's own.
void ExpectAboutText(const std::wstring& text) {
  const std::vector<std::wstring> lines = Lines(text), expected = Lines(AboutText);
  ASSERT_EQ(lines.size(), 8u);
  for (size_t i : {0, 1, 2, 3, 4, 6}) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  // The frame: as many blanks as the About text's own line has, then the maker's text.
  for (size_t i : {5, 7}) {
    const size_t indent = expected[i].find_first_not_of(L' ');
    ASSERT_GT(lines[i].size(), indent) << "line " << i + 1 << " holds the maker's text";
    EXPECT_EQ(lines[i].substr(0, indent), std::wstring(indent, L' ')) << "line " << i + 1;
    EXPECT_NE(lines[i][indent], L' ') << "line " << i + 1;
  }
  EXPECT_NE(lines[5].find(L'@'), std::wstring::npos) << "an e-mail address: " << Narrow(lines[5]);
}

TEST_P(InfoBox, ShowsItsTextDisablesTheMainDialogAndEndsOnlyByClose) {
  App app;
  for (int time = 0; time < 2; ++time) {  // created anew each time
    app.Click(GetParam().button);
    HWND box = app.WaitDialog(GetParam().title);
    EXPECT_EQ(GetWindow(box, GW_OWNER), app.Main());
    EXPECT_FALSE(IsWindowEnabled(app.Main()));
    LONG style = GetWindowLongW(box, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CONTEXTHELP),
              WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CONTEXTHELP)
        << std::hex << style;
    HWND text = GetDlgItem(box, DialogText);
    ASSERT_NE(text, nullptr);
    // Counted from the main dialog's client area, in the units of the box's own font.
    POINT main{0, 0};
    ClientToScreen(app.Main(), &main);
    ExpectClientAt(box, main, GetParam().dialog, UnitsOf(box, text, GetParam().text));
    ExpectClientPixels(box, GetParam().pixels);
    EXPECT_EQ(GetWindowLongW(text, GWL_STYLE), 0x50020000) << std::hex;
    if (GetParam().button == HelpButton)
      EXPECT_EQ(TextOf(text), HelpText);
    else
      ExpectAboutText(TextOf(text));

    // Escape and Enter reach the box and change nothing.
    for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
      PostMessageW(box, WM_KEYDOWN, key, 1);
      app.Post(box, WM_KEYUP, key, 0xC0000001);
    }
    app.Post(box, WM_COMMAND, IDCANCEL);
    app.Post(box, WM_COMMAND, IDOK);
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_FALSE(IsWindowEnabled(app.Main()));

    // Its close button or the system menu's Close, and WM_CLOSE itself.
    if (time == 0)
      app.Post(box, WM_SYSCOMMAND, SC_CLOSE);
    else
      app.Post(box, WM_CLOSE);
    app.WaitGone(box, "the box to close");
    EXPECT_TRUE(IsWindowEnabled(app.Main()));
  }
  EXPECT_EQ(app.Text(InLabel), StartInLabel);
  EXPECT_FALSE(app.Enabled(SaveAsButton));
}

INSTANTIATE_TEST_SUITE_P(
    HelpAndAbout, InfoBox,
    ::testing::Values(Info{"Help", HelpButton, HelpTitle, {6, 18, 270, 210}, {4, 4, 260, 200}, {473, 420}},
                      Info{"About", AboutButton, AboutTitle, {6, 18, 186, 90}, {16, 12, 156, 68}, {326, 180}}));

// Closing the main dialog: exit code 0 and not a file written, whatever was chosen or typed.
struct Before {
  const char* name;
  bool chosen;  // paths and a password
};
void PrintTo(const Before& b, std::ostream* out) { *out << b.name; }

class Closing : public E2e, public ::testing::WithParamInterface<Before> {};

TEST_P(Closing, EndsWithZeroAndWritesNothing) {
  Write(Doc(L"in.txt"), Random(500, 1));
  {
    App app;
    if (GetParam().chosen) {
      app.Ready(Doc(L"in.txt"), Doc(L"out"), L"SECRET");
      ASSERT_TRUE(app.Enabled(RunButton));
    }
    app.Post(app.Main(), WM_SYSCOMMAND, SC_CLOSE);  // the close button
    EXPECT_EQ(app.WaitExit(), 0u);
  }
  EXPECT_EQ(Files(), Names{L"in.txt"});
  EXPECT_EQ(Read(Doc(L"in.txt")), Random(500, 1));
}

INSTANTIATE_TEST_SUITE_P(MainDialog, Closing,
                         ::testing::Values(Before{"RightAfterStart", false}, Before{"AfterPathsAndPassword", true}));

// Pictures for the documentation: the main dialog as it opens and in the middle of a use, Help and
// About. The documents lie where a user keeps them, not in the build folder, whose path the picture
// would show; the Public folder of the test's own prefix has no user name in it.
class Screenshot : public E2e {};

size_t Colours(const Bytes& rgba) {
  std::set<uint32_t> colours;
  for (size_t i = 0; i < rgba.size(); i += 4) colours.insert(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16);
  return colours.size();
}

TEST_F(Screenshot, MainHelpAndAbout) {
  const std::wstring docs = PublicDocuments();
  ASSERT_FALSE(docs.empty());
  Write(docs + L"\\report.txt", Random(5000, 7));
  App app;
  EXPECT_GT(Colours(app.Screenshot(Win(VELLORAN_BUILD_DIR "/screenshot-start.png"))), 3u);
  app.Ready(docs + L"\\report.txt", docs + L"\\report-enc", L"MEADOW7");
  EXPECT_GT(Colours(app.Screenshot(Win(VELLORAN_BUILD_DIR "/screenshot-main.png"))), 3u);
  for (auto [button, title, png] : {std::tuple{HelpButton, HelpTitle, VELLORAN_BUILD_DIR "/screenshot-help.png"},
                                    {AboutButton, AboutTitle, VELLORAN_BUILD_DIR "/screenshot-about.png"}}) {
    app.Click(button);
    HWND box = app.WaitDialog(title);
    EXPECT_GT(Colours(app.Screenshot(Win(png), box)), 3u) << png;
    app.Post(box, WM_CLOSE);
    app.WaitGone(box, "the dialog to close");
  }
  app.Post(app.Main(), WM_CLOSE);
  EXPECT_EQ(app.WaitExit(), 0u);
  DeleteFileW((docs + L"\\report.txt").c_str());
}

}  // namespace
}  // namespace e2e
