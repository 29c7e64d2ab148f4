// The Windows command-line program under Wine against the Linux one: the same bytes for every size
// class, each decoding the other's, and the Windows program's own ways with names and the console.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/run.h"
#include "tests/support/model.h"

namespace {

const std::vector<std::string> Linux = {VELLORAN_CLI};
const std::vector<std::string> Windows = {VELLORAN_WINE_RUN, VELLORAN_WINE_PREFIX, VELLORAN_WIN32_CLI};

constexpr size_t Sizes[] = {4, 130, 131, 300, 301, 4'300, 4'301, 1'800'300, 1'800'301, 2'800'000};

// Together all 52 keys, the blank, the pound and the times keys among them.
struct Password {
  const char* file;
  const wchar_t* keys;
};
constexpr Password Passwords[] = {
    {"ABCDEFGHIJKLMNOPQRST", L"ABCDEFGHIJKLMNOPQRST"},
    {"UVWXYZ1234567890@\xC2\xA3$ ", L"UVWXYZ1234567890@\u00a3$ "},
    {"=<>+-x/%!?()A", L"=<>+-x/%!?()A"},
};

std::vector<std::string> With(const Folder& dir, const Password& p, std::vector<std::string> args) {
  Write(dir / "pass", BytesOf(std::string(p.file) + "\n"));
  args.insert(args.begin(), {"--password-file", "pass"});
  return args;
}

TEST(WindowsAndLinux, GiveTheSameBytesAndDecodeEachOther) {
  Folder dir;
  std::vector<std::string> docs;
  for (const size_t size : Sizes) {
    docs.push_back("doc" + std::to_string(size) + ".bin");
    Write(dir / docs.back(), Random(size, uint32_t(size) + 1));
  }
  for (const Password& p : Passwords) {
    SCOPED_TRACE(p.file);
    for (const char* sub : {"lin", "win", "lin-by-win", "win-by-lin"}) fs::create_directory(dir / sub);
    std::vector<std::string> args = {"-d", "lin"};
    args.insert(args.end(), docs.begin(), docs.end());
    ASSERT_EQ(RunIn(dir.path(), Linux, With(dir, p, args)).status, 0);
    args[1] = "win";
    const Ran win = RunIn(dir.path(), Windows, With(dir, p, args));
    ASSERT_EQ(win.status, 0) << win.err;
    std::vector<std::string> back = {"-d", "lin-by-win"}, forth = {"-d", "win-by-lin"};
    for (const std::string& d : docs) {
      back.push_back("win/" + d);
      forth.push_back("lin/" + d);
    }
    ASSERT_EQ(RunIn(dir.path(), Linux, With(dir, p, back)).status, 0);
    ASSERT_EQ(RunIn(dir.path(), Windows, With(dir, p, forth)).status, 0);
    for (const std::string& d : docs) {
      SCOPED_TRACE(d);
      const Bytes doc = Read(dir / d);
      EXPECT_EQ(Read(dir / "win" / d), Read(dir / "lin" / d));
      EXPECT_EQ(Read(dir / "lin" / d), Encoded(doc, p.keys));
      EXPECT_EQ(Read(dir / "lin-by-win" / d), doc);
      EXPECT_EQ(Read(dir / "win-by-lin" / d), doc);
    }
    for (const char* sub : {"lin", "win", "lin-by-win", "win-by-lin"}) fs::remove_all(dir / sub);
  }
}

// What only the Windows program does: wildcards, names without case, messages as UTF-8 when
// redirected, and the password on standard input byte for byte. (Its console prompt is
// tests/cli/console_test.cpp's.)
TEST(WindowsProgram, NamesWildcardsAndPasswordInput) {
  Folder dir;
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "sub");
  const Bytes a = Random(700, 1), b = Random(70, 2), c = Random(90, 4);
  Write(dir / "a.txt", a);
  Write(dir / "b.txt", b);
  Write(dir / "c.dat", Random(7, 3));
  Write(dir / "notes.txtold", Random(8, 5));  // only its 8.3 name, NOTES~1.TXT, fits *.txt
  Write(dir / "notes", Random(9, 6));         // fits notes.*, as a name without extension does in cmd
  Write(dir / "sub" / "c.txt", c);
  const Password p = {"x \xC2\xA3QZ", L"x \u00a3QZ"};
  // Each match comes with the pattern's folder, by either separator.
  struct Wildcard {
    const char* pattern;
    const char* told;
  };
  for (const Wildcard w : {Wildcard{"*.txt", "velloran-alder-cli: wrote out\\a.txt\r\nvelloran-alder-cli: wrote out\\b.txt\r\n"},
                           Wildcard{"sub\\*.TXT", "velloran-alder-cli: wrote out\\c.txt\r\n"},
                           Wildcard{"sub/?.txt", "velloran-alder-cli: wrote out\\c.txt\r\n"},
                           Wildcard{"notes.*",
                                    "velloran-alder-cli: wrote out\\notes\r\n"
                                    "velloran-alder-cli: wrote out\\notes.txtold\r\n"}}) {
    SCOPED_TRACE(w.pattern);
    const Ran star = RunIn(dir.path(), Windows, With(dir, p, {"-v", "--force", "-d", "out", w.pattern}));
    EXPECT_EQ(star.status, 0) << star.err;
    EXPECT_EQ(star.err, w.told);
  }
  EXPECT_EQ(Read(dir / "out" / "a.txt"), Encoded(a, p.keys));
  EXPECT_EQ(Read(dir / "out" / "b.txt"), Encoded(b, p.keys));
  EXPECT_EQ(Read(dir / "out" / "c.txt"), Encoded(c, p.keys));
  EXPECT_EQ(Read(dir / "out" / "notes"), Encoded(Random(9, 6), p.keys));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.dat", "notes", "notes.txtold", "out",
                                                   "out/a.txt", "out/b.txt", "out/c.txt", "out/notes",
                                                   "out/notes.txtold", "pass", "sub", "sub/c.txt"}));
  fs::remove_all(dir / "sub");
  for (const char* name : {"c.txt", "notes", "notes.txtold"}) fs::remove(dir / "out" / name);

  const Ran bomCrlf = RunIn(dir.path(), Windows, {"--password-file", "-", "-o", "out/std", "a.txt"},
                            "\xEF\xBB\xBF" + std::string(p.file) + "\r\n");
  EXPECT_EQ(bomCrlf.status, 0) << bomCrlf.err;
  EXPECT_EQ(Read(dir / "out" / "std"), Encoded(a, p.keys));

  fs::remove(dir / "pass");
  const std::vector<std::string> before = dir.Names();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--in-place", "a.txt", "A.TXT"},
                                               std::vector<std::string>{"-d", "out", "a.txt", "OUT\\..\\A.txt"},
                                               std::vector<std::string>{"-d", "nowhere", "a.txt"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Ran r = RunIn(dir.path(), Windows, With(dir, p, args));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Try 'velloran-alder-cli --help'."), std::string::npos) << r.err;
    fs::remove(dir / "pass");
    EXPECT_EQ(dir.Names(), before);
  }
  const Ran pound = RunIn(dir.path(), Windows, {"--password-file", "-", "-o", "out/x", "a.txt"}, "AB\xC2\xA3" "a!\n");
  EXPECT_EQ(pound.status, 2);
  EXPECT_NE(pound.err.find("character 4 of the password is no key"), std::string::npos) << pound.err;
}

// Only regular files: a device answers to its name in every folder, and a folder is none; a file
// under two names (a hard link, its name in other case), or one output under two, is refused before
// anything is written; options once and never empty, and after -- every argument a document.
TEST(WindowsProgram, OnlyRegularFilesEachUnderOneName) {
  Folder dir;
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "sub");
  const Bytes a = Random(700, 1);
  Write(dir / "a.txt", a);
  Write(dir / "sub" / "a.txt", Random(80, 3));
  fs::create_hard_link(dir / "a.txt", dir / "hard.txt");
  Write(dir / "-v", Random(70, 2));
  const Password p = {"x \xC2\xA3QZ", L"x \u00a3QZ"};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"-d", "out", "NUL"}, 1, "NUL: The document is no regular file"},
      {{"-d", "out", "CON"}, 1, "CON: The document is no regular file"},
      {{"-d", "out", "out"}, 1, "out: The document is no regular file"},
      {{"--in-place", "out"}, 1, "out: The document is no regular file"},
      {{"-o", "NUL", "a.txt"}, 1, "a.txt: The output is no regular file: it is never replaced"},
      {{"-o", "CON", "a.txt"}, 1, "a.txt: The output is no regular file: it is never replaced"},
      {{"--force", "-o", "out", "a.txt"}, 1, "a.txt: The output is no regular file: it is never replaced"},
      {{"-d", "out", "a.txt", "hard.txt"}, 2, "a.txt and hard.txt are one file"},
      {{"--in-place", "a.txt", "A.TXT"}, 2, "a.txt and A.TXT are one file"},
      // Outputs not there yet, named as Windows takes them: without case, and without the dots and
      // blanks at a name's end.
      {{"-d", "out", "a.txt", "sub\\A.TXT"}, 2, "a.txt and sub\\A.TXT would be written to the same output"},
      {{"-d", "out", "a.txt", "sub\\a.txt."}, 2, "a.txt and sub\\a.txt. would be written to the same output"},
      {{"--force", "-d", "out", "sub\\a.txt", "a.txt. "},
       2,
       "sub\\a.txt and a.txt.  would be written to the same output"},
      {{"--force", "-d", ".", "out\\a.txt", "hard.txt"},
       2,
       "the output of out\\a.txt would replace the document hard.txt"},
      {{"-o", "x", "-o", "y", "a.txt"}, 2, "-o is given twice"},
      {{"-o", "", "a.txt"}, 2, "-o needs a value, not an empty one"},
  };
  const std::vector<std::string> before = dir.Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Ran r = RunIn(dir.path(), Windows, With(dir, p, c.args));
    fs::remove(dir / "pass");
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find("velloran-alder-cli: " + c.says + "\r\n"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Names(), before);
    EXPECT_EQ(Read(dir / "a.txt"), a);
  }
  const Ran dash = RunIn(dir.path(), Windows, With(dir, p, {"-d", "out", "--", "-v"}));
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(Read(dir / "out" / "-v"), Encoded(Random(70, 2), p.keys));
}

// A drive of the prefix for a folder on another file system than the test's folder (/dev/shm, a
// tmpfs), as another disk is on Windows: a new file made on the wrong drive can be neither moved nor
// linked to its output there.
class Drive {
 public:
  Drive(char letter, const Folder& beside)
      : folder_(fs::path("/dev/shm") / beside.path().filename()),
        link_(fs::path(VELLORAN_WINE_PREFIX) / "dosdevices" / (std::string(1, letter) + ":")) {
    fs::create_directories(folder_);
    fs::create_directory_symlink(folder_, link_);
  }
  ~Drive() {
    fs::remove(link_);
    Clear(folder_);
  }
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;
  const fs::path& folder() const { return folder_; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path folder_, link_;
};

// A path on a drive other than the current folder's (M:name, from that drive's root) is the file
// Windows takes, and the new file is made beside it, on that drive: never left anywhere, also
// where a run without --force gives its new file a second name.
TEST(WindowsProgram, PathsOnAnotherDrive) {
  Folder dir;
  RunIn(dir.path(), {VELLORAN_WINE_RUN, VELLORAN_WINE_PREFIX}, {});  // the prefix, made if need be
  const Drive m('m', dir);
  const Bytes a = Random(700, 1), b = Random(90, 2);
  Write(dir / "a.txt", a);
  Write(dir / "b.txt", b);
  const Password p = {"x \xC2\xA3QZ", L"x \u00a3QZ"};
  const std::vector<std::string> here = {"a.txt", "b.txt", "pass"};
  struct Step {
    std::vector<std::string> args;
    int status;
    std::string told;
    std::vector<std::string> there;  // on drive M: afterwards
    Bytes enc;                       // M:\enc afterwards
  };
  const Step steps[] = {
      {{"-v", "-o", "M:enc", "a.txt"}, 0, "wrote M:enc", {"enc"}, Encoded(a, p.keys)},
      {{"-o", "m:ENC.", "b.txt"}, 1, "b.txt: The output exists: --force replaces it", {"enc"}, Encoded(a, p.keys)},
      {{"--force", "-o", "M:enc", "b.txt"}, 0, "", {"enc"}, Encoded(b, p.keys)},
      {{"--in-place", "M:enc"}, 0, "", {"enc"}, b},
      {{"-v", "-d", "M:", "a.txt"}, 0, "wrote M:a.txt", {"a.txt", "enc"}, b},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::PrintToString(s.args));
    const Ran r = RunIn(dir.path(), Windows, With(dir, p, s.args));
    EXPECT_EQ(r.status, s.status);
    EXPECT_EQ(r.err, s.told.empty() ? "" : "velloran-alder-cli: " + s.told + "\r\n");
    EXPECT_EQ(dir.Names(), here);
    EXPECT_EQ(m.Names(), s.there);
    EXPECT_EQ(Read(m.folder() / "enc"), s.enc);
  }
  EXPECT_EQ(Read(m.folder() / "a.txt"), Encoded(a, p.keys));
}

// - as the document and -o - as the output, through pipes: the document read into memory and twice
// through a pipe of the program's own, the output's bytes unchanged by the console's text mode.
TEST(WindowsProgram, StandardInputAndOutputThroughPipes) {
  Folder dir;
  const Password p = Passwords[1];
  Bytes encoded;  // the last document's, the largest, which -o - gives again below
  for (const size_t size : {size_t(130), size_t(2'800'000)}) {
    SCOPED_TRACE(size);
    const Bytes doc = Random(size, 11);
    Write(dir / "doc", doc);
    std::vector<std::string> line = {"/bin/sh", "-c", "cat doc | \"$@\" -o - - | cat > out", "sh"};
    line.insert(line.end(), Windows.begin(), Windows.end());
    const Ran r = RunIn(dir.path(), line, With(dir, p, {}));
    EXPECT_EQ(r.err, "");
    encoded = Encoded(doc, p.keys);
    EXPECT_EQ(Read(dir / "out"), encoded);
  }
  const Ran big = RunIn(dir.path(), Windows, With(dir, p, {"-o", "big", "-"}), std::string(2'800'001, 'b'));
  EXPECT_EQ(big.status, 1);
  EXPECT_EQ(big.err, "velloran-alder-cli: -: Big file.Please open smaller file or upgrade program\r\n");
  const Ran out = RunIn(dir.path(), Windows, With(dir, p, {"-o", "-", "doc"}));
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(BytesOf(out.out), encoded);
  const Ran twice = RunIn(dir.path(), Windows, {"--password-file", "-", "-o", "x", "-"}, "QUIET\n");
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doc", "out", "pass"}));
}

// The Windows program's messages: names shown safely (a name cannot make a line, move the cursor or
// turn the text around it), the file that failed and Windows' reason, and the options and --version
// as the Linux program has them. Non-ASCII arguments reach Wine whole only in a UTF-8 locale.
TEST(WindowsProgram, MessagesShowNamesSafelyAndSayWhatFailed) {
  Folder dir;
  fs::create_directory(dir / "out");
  const Bytes a = Random(300, 1);
  const std::string evil = "evil\xE2\x80\xAEtxt.exe", low = "\xE0\xA4\x85\xE0\xBC\x80.txt";  // U+0905 U+0F00
  for (const std::string& name : {std::string("a.txt"), evil, low}) Write(dir / name, a);
  Write(dir / "pass", BytesOf("x \xC2\xA3QZ\n"));
  std::vector<std::string> windows = {"/usr/bin/env", "LC_ALL=C.UTF-8"};
  windows.insert(windows.end(), Windows.begin(), Windows.end());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string told;
  };
  const Case cases[] = {
      {{"-v", "-d", "out", evil, low}, 0,
       "velloran-alder-cli: wrote out\\evil\\u202Etxt.exe\r\nvelloran-alder-cli: wrote out\\" + low + "\r\n"},
      {{"-d", "out", "a\x1B[2J\nb"}, 1,
       "velloran-alder-cli: a\\x1B[2J\\x0Ab: Can't open file 1: can't open a\\x1B[2J\\x0Ab: Invalid name.\r\n"},
      {{"-o", "nodir\\out", "a.txt"}, 1,
       "velloran-alder-cli: a.txt: Can't open file-save: can't make a new file in nodir\\: File not found.\r\n"},
      {{"-vdout", "--", "a.txt"}, 0, "velloran-alder-cli: wrote out\\a.txt\r\n"},
      {{"-oout\\b.txt", "a.txt"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--password-file=pass");
    const Ran r = RunIn(dir.path(), windows, args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.told);
  }
  for (const std::string& name : {std::string("a.txt"), evil, low, std::string("b.txt")})
    EXPECT_EQ(Read(dir / "out" / name), Encoded(a, L"x \u00a3QZ")) << name;
  // -h and --version as the Linux program's, line by line.
  std::string version = RunIn(dir.path(), Linux, {"--version"}).out, crlf;
  for (const char c : version) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(RunIn(dir.path(), Windows, {"--version"}).out, crlf);
  EXPECT_NE(RunIn(dir.path(), Windows, {"-h"}).out.find("Usage: velloran-alder-cli"), std::string::npos);
}

}  // namespace
