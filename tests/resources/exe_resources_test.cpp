// The resources compiled into the program, read from the .exe itself, field by field.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "password/heslo.h"
#include "tests/support/template.h"

namespace {

// Loads the built .exe as data and compares its dialogs and icons with expected values. Exe loads
// it once, Resource finds a block by type and number, and Reader walks through that block in
// order, so a check is only meaningful if the reads before it took exactly their own bytes. The
// template test runs once for each entry of Dialogs, and the icon test follows the group to its
// images. The last test enumerates all resources, so that an extra type, name or language fails
// too.
constexpr WORD English = 1033;  // English (United States)

// The static is set on the first call and the module is never freed, so the pointers that Resource
// returns stay valid to the end of the process. A failed load is kept as null, which the tests
// assert against before they read.
HMODULE Exe() {
  static HMODULE module = [] {
    const std::wstring path = std::filesystem::path(u8"" VELLORAN_EXE).make_preferred().wstring();  // in UTF-8
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }();
  return module;
}

struct Blob {
  const BYTE* data = nullptr;
  size_t size = 0;
};

// A resource that is not found gives a Blob with null data, which callers must test. The data lies
// in the loaded module itself, so there is nothing to free.
Blob Resource(LPCWSTR type, int id) {
  HRSRC found = FindResourceExW(Exe(), type, MAKEINTRESOURCEW(id), English);
  if (!found) return {};
  return {static_cast<const BYTE*>(LockResource(LoadResource(Exe(), found))), SizeofResource(Exe(), found)};
}

// A name in a template: none, an ordinal, or a string.
struct Name {
  bool ordinal = false;
  WORD id = 0;
  std::wstring text;
};

std::string Show(const Name& n) {
  if (!n.ordinal) return testing::PrintToString(n.text);
  char s[8];
  std::snprintf(s, sizeof s, "#%u", unsigned(n.id));
  return s;
}

std::string Hex(DWORD v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%08lX", static_cast<unsigned long>(v));
  return s;
}

// Little-endian fields; reading past the end gives zeros and marks the reader.
struct Reader {
  Blob b;
  size_t at = 0;
  bool over = false;

  // Takes at most the four bytes a DWORD holds, last byte first: CC 02 CA 10 builds up as 0x10,
  // 0x10CA, 0x10CA02, 0x10CA02CC.
  DWORD Get(size_t n) {
    if (at + n > b.size) {
      over = true;
      // Moving to the end makes the reads that follow fail as well, instead of picking up stray
      // bytes.
      at = b.size;
      return 0;
    }
    DWORD v = 0;
    for (size_t i = n; i-- > 0;) v = v << 8 | b.data[at + i];
    at += n;
    return v;
  }
  WORD U16() { return WORD(Get(2)); }
  short I16() { return short(Get(2)); }
  std::array<short, 4> Rect() {
    std::array<short, 4> r{};
    for (short& v : r) v = I16();
    return r;
  }
  // Rounds the offset up to a multiple of 4, counted from the start of the block: 26 becomes 28,
  // and 28 stays.
  void Align() { at = (at + 3) & ~size_t(3); }
  // The first word decides: 0xFFFF announces an ordinal in the next word, 0 is an empty name, and
  // anything else is already the first character of a string that ends at a zero word. Past the
  // end Get returns 0, so an unterminated string ends there too.
  Name SzOrOrd() {
    Name n;
    WORD w = U16();
    if (w == 0xFFFF) return {true, U16(), {}};
    for (; w != 0 && !over; w = U16()) n.text += wchar_t(w);
    return n;
  }
};

constexpr WORD Button = 0x0080, Static = 0x0082;

constexpr DWORD BoxText = 0x50020000;
constexpr DWORD MainStyle = 0x10CA02CC, BoxStyle = 0x90C820C4;

struct Dialog {
  int id;
  DWORD style;
  Place place;
  const wchar_t* cls;  // nullptr: the system's dialog class
  const wchar_t* title;
  const wchar_t* face;
  std::vector<TemplateControl> controls;
};

std::array<short, 4> Rect(const Place& p) { return {short(p.x), short(p.y), short(p.cx), short(p.cy)}; }

std::vector<Dialog> Dialogs() {
  return {
      {1001, MainStyle, {6, 18, 266, 170}, L"VelloraClass", L"Velloran-Alder", L"MS Shell Dlg", MainControls()},
      {1002, BoxStyle, {6, 18, 270, 210}, nullptr, L"Velloran-Help", L"Tahoma",
       {{4001, false, std::wstring(HelpText), {4, 4, 260, 200}, BoxText}}},
      {1003, BoxStyle, {6, 18, 186, 90}, nullptr, L"About Velloran", L"Tahoma",
       {{4001, false, std::wstring(AboutText), {16, 12, 156, 68}, BoxText}}},
  };
}

// GoogleTest finds this by the argument's type and prints the dialog's id for a parameter, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const Dialog& d, std::ostream* os) { *os << d.id; }

class Template : public testing::TestWithParam<Dialog> {};

// windres keeps a class given as a string as a string, and a dialog's class in upper case; the system
// compares class names without case, so both are the same class.
bool SameClass(const Name& n, const wchar_t* name) { return !n.ordinal && _wcsicmp(n.text.c_str(), name) == 0; }

TEST_P(Template, MatchesFieldByField) {
  const Dialog& d = GetParam();
  ASSERT_NE(Exe(), nullptr) << VELLORAN_EXE;
  Reader r{Resource(RT_DIALOG, d.id)};
  ASSERT_NE(r.b.data, nullptr);

  EXPECT_EQ(r.U16(), 1);       // version
  EXPECT_EQ(r.U16(), 0xFFFF);  // extended template
  EXPECT_EQ(r.Get(4), 0u);     // help id
  EXPECT_EQ(r.Get(4), 0u);     // extended style
  EXPECT_EQ(Hex(r.Get(4)), Hex(d.style));
  size_t count = r.U16();
  EXPECT_EQ(count, d.controls.size());
  EXPECT_EQ(r.Rect(), Rect(d.place));
  Name menu = r.SzOrOrd();
  EXPECT_TRUE(!menu.ordinal && menu.text.empty()) << "menu " << Show(menu);
  Name cls = r.SzOrOrd();
  EXPECT_TRUE(d.cls ? SameClass(cls, d.cls) : !cls.ordinal && cls.text.empty()) << "class " << Show(cls);
  Name title = r.SzOrOrd();
  EXPECT_FALSE(title.ordinal);
  EXPECT_EQ(title.text, d.title);
  // A template has these font fields only when its style includes DS_SETFONT, as both expected
  // styles do. With another style the reads from here on would be out of step.
  EXPECT_EQ(r.U16(), 10);    // points
  EXPECT_EQ(r.U16(), 0);     // weight
  EXPECT_EQ(r.Get(1), 0u);   // not italic
  EXPECT_EQ(r.Get(1), 1u);   // DEFAULT_CHARSET
  Name face = r.SzOrOrd();
  EXPECT_FALSE(face.ordinal);
  EXPECT_EQ(face.text, d.face);

  // A wrong count has been reported above without ending the test, so the loop stops at the
  // shorter of the two lists.
  for (size_t i = 0; i < count && i < d.controls.size(); ++i) {
    const TemplateControl& c = d.controls[i];
    SCOPED_TRACE(testing::Message() << "control " << i + 1 << ", id " << c.id);
    // Each control starts on a 4-byte boundary, while the strings before it can end on any even
    // offset.
    r.Align();
    EXPECT_EQ(r.Get(4), 0u);  // help id
    EXPECT_EQ(r.Get(4), 0u);  // extended style
    EXPECT_EQ(Hex(r.Get(4)), Hex(c.style));
    EXPECT_EQ(r.Rect(), Rect(c.place));
    const DWORD id = r.Get(4);
    EXPECT_EQ(id, DWORD(c.id));
    Name cc = r.SzOrOrd();
    // The class may be stored as an ordinal or as a string, and either form passes if it names the
    // expected class.
    EXPECT_TRUE(cc.ordinal ? cc.id == (c.button ? Button : Static) : SameClass(cc, c.button ? L"BUTTON" : L"STATIC"))
        << "class " << Show(cc);
    Name text = r.SzOrOrd();
    EXPECT_FALSE(text.ordinal);
    EXPECT_EQ(text.text, c.text);
    // The program's own labels, which its command line takes, are what its keys show.
    for (const Key& k : Keys) {
      // A control that is not a key matches no id here and gets no label check. A key labelled
      // with a space must show an empty text.
      if (DWORD(k.id) != id) continue;
      EXPECT_EQ(text.text, k.label == L' ' ? L"" : std::wstring(1, k.label)) << "a key's label";
    }
    // Nothing here skips creation data, so a length other than 0 would also put the next control's
    // fields out of step.
    EXPECT_EQ(r.U16(), 0);  // no creation data
  }
  EXPECT_FALSE(r.over);
  EXPECT_LT(r.b.size - r.at, 4u) << "more than padding after the last control";
}

INSTANTIATE_TEST_SUITE_P(ExeResources, Template, testing::ValuesIn(Dialogs()),
                         [](const testing::TestParamInfo<Dialog>& p) { return std::to_string(p.param.id); });

struct GroupEntry {
  DWORD width, height, colours, bits;  // as the group lists them: 256 pixels as 0, 256 colours as 0
};
constexpr GroupEntry Icons[] = {{16, 16, 0, 8}, {32, 32, 0, 8}, {48, 48, 0, 8}, {48, 48, 0, 24}, {0, 0, 0, 32}};

TEST(ExeResources, IconGroupHoldsFiveImagesThatWindowsCanLoad) {
  ASSERT_NE(Exe(), nullptr) << VELLORAN_EXE;
  Reader r{Resource(RT_GROUP_ICON, 8001)};
  ASSERT_NE(r.b.data, nullptr);
  EXPECT_EQ(r.U16(), 0);
  EXPECT_EQ(r.U16(), 1);  // icons
  // This has to end the test on a mismatch, since the loop reads as many entries as Icons has.
  ASSERT_EQ(size_t(r.U16()), std::size(Icons));
  std::set<WORD> ids48;
  for (const GroupEntry& e : Icons) {
    SCOPED_TRACE(testing::Message() << "image " << &e - Icons + 1);
    EXPECT_EQ(r.Get(1), e.width);
    EXPECT_EQ(r.Get(1), e.height);
    EXPECT_EQ(r.Get(1), e.colours);
    EXPECT_EQ(r.Get(1), 0u);
    EXPECT_EQ(r.U16(), 1);  // planes
    EXPECT_EQ(r.U16(), e.bits);
    DWORD bytes = r.Get(4);
    WORD id = r.U16();
    // Two entries are 48 pixels wide, one with 8 bits and one with 24; both ids are kept for the
    // lookup at the end.
    if (e.width == 48) ids48.insert(id);
    Blob image = Resource(RT_ICON, id);
    ASSERT_NE(image.data, nullptr) << "icon " << id;
    EXPECT_EQ(image.size, bytes);

    // With a size of 0, 0 and no LR_DEFAULTSIZE, the icon keeps the size stored in the resource,
    // which the bitmap checks below rely on.
    HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image.data), DWORD(image.size), TRUE, 0x00030000,
                                          0, 0, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    BITMAP bm{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, LONG(e.width ? e.width : 256));
    EXPECT_EQ(bm.bmHeight, LONG(e.height ? e.height : 256));
    // GetIconInfo creates both bitmaps for its caller, so they are deleted here apart from the
    // icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  // The group must end with its last entry: 6 bytes of header and five entries of 14 make 76.
  EXPECT_EQ(r.at, r.b.size);
  EXPECT_FALSE(r.over);

  // The program loads the group at 48 pixels: Windows finds an image of exactly that size.
  int best = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(r.b.data), TRUE, 48, 48, LR_DEFAULTCOLOR);
  // Which of the two 48-pixel images fits best depends on the display, so either id will do.
  EXPECT_TRUE(ids48.count(WORD(best))) << best;
}

// Every resource by type and name, with the languages it exists in.
using Inventory = std::map<ULONG_PTR, std::map<ULONG_PTR, std::vector<WORD>>>;
// Filled by the three callbacks below, which get its address through param: types lead to names,
// and names to languages.
struct Found {
  Inventory items;
  std::vector<std::wstring> named;  // types or names given as strings
};

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  reinterpret_cast<Found*>(param)->items[ULONG_PTR(type)][ULONG_PTR(name)].push_back(language);
  return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  // A name given as a string is only recorded, and its languages are not enumerated; one entry in
  // named is enough to fail the test.
  if (!IS_INTRESOURCE(name)) reinterpret_cast<Found*>(param)->named.push_back(name);
  else EnumResourceLanguagesW(module, type, name, OnLanguage, param);
  return TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
  if (!IS_INTRESOURCE(type)) reinterpret_cast<Found*>(param)->named.push_back(type);
  else EnumResourceNamesW(module, type, OnName, param);
  return TRUE;
}

TEST(ExeResources, OnlyDialogsAndIconsAllNumberedAndInEnglish) {
  ASSERT_NE(Exe(), nullptr) << VELLORAN_EXE;
  Found found;
  ASSERT_TRUE(EnumResourceTypesW(Exe(), OnType, LONG_PTR(&found)));
  EXPECT_TRUE(found.named.empty()) << testing::PrintToString(found.named);

  // No menu, accelerators, string table, version block or manifest: exactly these three types.
  std::set<ULONG_PTR> types;
  for (const auto& [type, names] : found.items) types.insert(type);
  const std::set<ULONG_PTR> expected{ULONG_PTR(RT_ICON), ULONG_PTR(RT_DIALOG), ULONG_PTR(RT_GROUP_ICON)};
  EXPECT_EQ(types, expected);

  // Looking up a type that is absent adds an empty entry to found.items and gives an empty set.
  // The set of types above is already built by then, so it is not affected.
  auto names = [&](LPCWSTR type) {
    std::set<ULONG_PTR> s;
    for (const auto& [name, languages] : found.items[ULONG_PTR(type)]) s.insert(name);
    return s;
  };
  EXPECT_EQ(names(RT_DIALOG), (std::set<ULONG_PTR>{1001, 1002, 1003}));
  EXPECT_EQ(names(RT_GROUP_ICON), std::set<ULONG_PTR>{8001});
  EXPECT_EQ(names(RT_ICON).size(), std::size(Icons));

  // The whole list is compared, so a resource that exists in English and in a second language
  // fails as well.
  for (const auto& [type, byName] : found.items)
    for (const auto& [name, languages] : byName)
      EXPECT_EQ(languages, std::vector<WORD>{English}) << "type " << type << ", name " << name;
}

}  // namespace
