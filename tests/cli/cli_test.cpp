// The command-line program on Linux, run as a script runs it, its outputs set against the format.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "tests/cli/run.h"
#include "tests/support/model.h"

namespace {

const std::vector<std::string> Cli = {VELLORAN_CLI};

// A password over the blank, the pound and the times keys, as a file holds it and as the keypad's labels.
constexpr char Pass[] = "A \xC2\xA3x9(";
constexpr wchar_t PassKeys[] = L"A \u00a3x9(";

struct CliTest : testing::Test {
  Folder dir;
  Ran Run(const std::vector<std::string>& args, const std::string& input = "") {
    return RunIn(dir.path(), Cli, args, input);
  }
  // With the password from a file of the test's own, outside the folder.
  Ran RunWith(std::vector<std::string> args, const std::string& password = Pass) {
    Write(dir.Beside(".pass"), BytesOf(password + "\n"));
    args.insert(args.begin(), {"--password-file", dir.Beside(".pass")});
    Ran r = Run(args);
    return r;
  }
};

TEST_F(CliTest, EncodesAsTheFormatSaysAndDecodesAgain) {
  for (const size_t size : {4, 130, 131, 300, 301, 4'300, 4'301, 1'800'301, 2'800'000}) {
    SCOPED_TRACE(size);
    const Bytes doc = Random(size, uint32_t(size));
    Write(dir / "doc.bin", doc);
    ASSERT_EQ(RunWith({"-o", "enc.bin", "doc.bin"}).status, 0);
    EXPECT_EQ(Read(dir / "enc.bin"), Encoded(doc, PassKeys));
    const Ran back = RunWith({"-o", "dec", "enc.bin"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, "");  // quiet without a terminal
    EXPECT_EQ(Read(dir / "dec"), doc);  // exactly the path given: nothing appended
    fs::remove(dir / "enc.bin");
    fs::remove(dir / "dec");
  }
}

// Each wrong command line or password: status 2, a message that says what is wrong, nothing written.
TEST_F(CliTest, UsageErrorsWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string password;  // "": none given
    std::string says;
  };
  const Case cases[] = {
      {{"doc"}, Pass, "exactly one of -o OUTPUT, -d FOLDER and --in-place"},
      {{"-o", "out", "--in-place", "doc"}, Pass, "exactly one of"},
      {{"-o", "out", "-d", "sub", "doc"}, Pass, "exactly one of"},
      {{"-o", "out", "doc", "other"}, Pass, "-o takes one document"},
      {{"--frobnicate", "-o", "out", "doc"}, Pass, "unknown option --frobnicate"},
      {{"-o"}, Pass, "-o needs a value"},
      {{"-d", "nowhere", "doc"}, Pass, "there is no folder nowhere"},
      {{"-d", "sub"}, Pass, "no document given"},
      {{"-d", "sub", "-"}, Pass, "standard input (-) as the document takes -o OUTPUT"},
      {{"--in-place", "-"}, Pass, "standard input (-) as the document takes -o OUTPUT"},
      {{"-o", "-", "-d", "sub", "doc"}, Pass, "exactly one of"},
      {{"-o", "-", "--in-place", "doc"}, Pass, "exactly one of"},
      {{"-o", "-", "doc", "other"}, Pass, "-o takes one document"},
      {{"--password-file", "-", "-o", "out", "-"}, "", "can't be both the document and the password file"},
      {{"-d", "sub", "doc", "sub2/doc"}, Pass, "doc and sub2/doc would be written to the same output"},
      {{"--in-place", "doc", "./doc"}, Pass, "doc and ./doc are one file"},
      {{"--in-place", "doc", "link"}, Pass, "doc and link are one file"},
      {{"-d", "sub", "doc", "hard"}, Pass, "doc and hard are one file"},  // a second name of it
      {{"--force", "-d", "sub2", "other", "hard"}, Pass, "the output of other would replace the document hard"},
      {{"--force", "-d", "sub2", "doc", "other"}, Pass, "the output of other would replace the document doc"},
      {{"-d", "sub3", "doc", "sub/doc"}, Pass, "the output of doc would replace the document sub/doc"},
      {{"-o", "out", "-o", "out2", "doc"}, Pass, "-o is given twice"},
      {{"-oout", "-vo", "out2", "doc"}, Pass, "-o is given twice"},
      {{"--password-file=p", "--password-file", "p", "-o", "out", "doc"}, "", "--password-file is given twice"},
      {{"--force=yes", "-o", "out", "doc"}, Pass, "--force takes no value"},
      {{"-vx", "-o", "out", "doc"}, Pass, "unknown option -x"},
      {{"--pass=x", "-o", "out", "doc"}, Pass, "unknown option --pass"},
      {{"--password-file=", "-o", "out", "doc"}, "", "--password-file needs a value, not an empty one"},
      {{"--force", "-o", "out", "--force", "doc"}, Pass, "--force is given twice"},
      {{"-o", "", "doc"}, Pass, "-o needs a value, not an empty one"},
      {{"-d", "", "doc"}, Pass, "-d needs a value, not an empty one"},
      {{"--password-file", "", "-o", "out", "doc"}, "", "--password-file needs a value, not an empty one"},
      {{"-d", "sub", "doc"}, "AB" "a" "DEF", "character 3 of the password is no key"},
      {{"-d", "sub", "doc"}, "ABCDX\xFF", "character 6 of the password is no key"},
      {{"-d", "sub", "doc"}, "ABCD", "too short"},
      {{"-d", "sub", "doc"}, " ABC", "too short"},  // the blank is a key, but four are too few
      {{"-d", "sub", "doc"}, std::string(21, 'Q'), "too long"},
      {{"-d", "sub", "doc"}, "", "no terminal"},
      {{"--password-file", "nothing.txt", "-d", "sub", "doc"}, "", "can't read the password file nothing.txt"},
      // Read only up to a few kilobytes, however long the line: an endless one too.
      {{"-d", "sub", "doc"}, std::string(4'097, 'Q'), "is longer than 4096 bytes"},
      {{"--password-file", "/dev/zero", "-d", "sub", "doc"}, "", "/dev/zero is longer than 4096 bytes"},
  };
  Write(dir / "doc", Random(100, 1));
  Write(dir / "other", Random(100, 2));
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / "sub2");
  Write(dir / "sub2" / "doc", Random(100, 3));
  fs::create_symlink("doc", dir / "link");
  fs::create_hard_link(dir / "doc", dir / "hard");
  fs::create_hard_link(dir / "doc", dir / "sub2" / "other");
  fs::create_directory_symlink("sub", dir / "sub3");  // sub3/doc is sub/doc, which is not there yet
  const std::vector<std::string> before = dir.Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.password);
    const Ran r = c.password.empty() ? Run(c.args) : RunWith(c.args, c.password);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    if (!c.password.empty()) {
      EXPECT_EQ(r.err.find(c.password), std::string::npos) << "the password is shown";
    }
    EXPECT_EQ(dir.Names(), before);
    EXPECT_EQ(Read(dir / "doc"), Random(100, 1));
  }
}

TEST_F(CliTest, BatchGoesOnPastRefusedDocuments) {
  fs::create_directory(dir / "out");
  Write(dir / "one.txt", Random(500, 1));
  Write(dir / "small.txt", Random(3, 2));
  Write(dir / "two.txt", Random(9000, 3));
  Write(dir / "big.txt", Random(2'800'001, 4));
  const std::string longName(260, 'n');
  Write(dir / longName.substr(0, 250), Random(50, 5));
  const Ran r = RunWith({"-v", "-d", "out", "one.txt", "small.txt", "missing.txt", "big.txt",
                         "../" + dir.path().filename().string() + "/" + longName.substr(0, 250), "two.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read(dir / "out" / "one.txt"), Encoded(Random(500, 1), PassKeys));
  EXPECT_EQ(Read(dir / "out" / "two.txt"), Encoded(Random(9000, 3), PassKeys));
  EXPECT_EQ(dir.Names().size(), 8u) << "only the two good documents written";
  // Each refusal in its own words, none in a word of the one before.
  for (const char* says : {"small.txt: Small file.Please open bigger file\n",
                           "missing.txt: Can't open file 1: can't open missing.txt: No such file or directory\n",
                           "big.txt: Big file.Please open smaller file or upgrade program\n",
                           "The path is too long: the program takes 255 characters\n", "wrote out/one.txt\n",
                           "wrote out/two.txt\n"})
    EXPECT_NE(r.err.find(says), std::string::npos) << says << " in " << r.err;
}

// A refusal in the run says which file failed and the system's reason, after the dialog's words:
// the document, the output's folder or the output itself. strace makes a disk fail where none can be
// had for real.
TEST_F(CliTest, RefusalsNameTheFileThatFailedAndWhy) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> strace;  // its options; none: no strace
    std::string told;    // after the program's name
  };
  const std::string doc = (dir / "doc").string();
  const Case cases[] = {
      {{"-o", "nodir/out", "doc"}, {},
       "doc: Can't open file-save: can't make a new file in nodir/: No such file or directory"},
      {{"-o", "doc/out", "doc"}, {}, "doc: Can't open file-save: doc/out can't be replaced: Not a directory"},
      {{"--force", "-o", "kept", "doc"}, {}, "doc: Can't open file-save: kept can't be replaced: Permission denied"},
      {{"-o", "out", "missing"}, {}, "missing: Can't open file 1: can't open missing: No such file or directory"},
      {{"-o", "out", "link"}, {}, "link: Can't open file 1: can't open link: No such file or directory"},
      {{"-o", "out", "doc"}, {"-P", doc, "-e", "trace=read", "-e", "inject=read:error=EIO:when=1"},
       "doc: Can't read file: can't read doc: Input/output error"},
      {{"-o", "out", "doc"}, {"-e", "trace=fsync", "-e", "inject=fsync:error=ENOSPC:when=1"},
       "doc: Can't write file-save: can't write the new file in .: No space left on device"},
      {{"-o", "sub/out", "doc"}, {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"},
       "doc: Can't write file-save: can't write the new file in sub/: Input/output error"},
      {{"--force", "-o", "sub/out", "doc"}, {"-e", "trace=rename,renameat,renameat2", "-e", "inject=rename,renameat,renameat2:error=EXDEV"},
       "doc: Can't open file-save: can't move the new file to sub/out: Invalid cross-device link"},
      {{"-o", "sub/out", "doc"}, {"-e", "trace=renameat2", "-e", "inject=renameat2:error=EEXIST"},
       "doc: Can't open file-save: can't move the new file to sub/out: File exists"},
  };
  Write(dir / "doc", Random(100, 1));
  Write(dir / "kept", Random(10, 2));
  fs::permissions(dir / "kept", fs::perms::owner_read);
  fs::create_symlink("missing", dir / "link");
  fs::create_directory(dir / "sub");
  Write(dir.Beside(".pass"), BytesOf(std::string(Pass) + "\n"));
  const std::vector<std::string> before = dir.Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.strace));
    std::vector<std::string> program = Cli, args = c.args;
    if (!c.strace.empty()) {
      program = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-E", NoLeakCheck};
      program.insert(program.end(), c.strace.begin(), c.strace.end());
      program.push_back(VELLORAN_CLI);
    }
    args.insert(args.begin(), {"--password-file", dir.Beside(".pass")});
    const Ran r = RunIn(dir.path(), program, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velloran-alder-cli: " + c.told + "\n");
    EXPECT_EQ(dir.Names(), before);
    EXPECT_EQ(Read(dir / "doc"), Random(100, 1));
    EXPECT_EQ(Read(dir / "kept"), Random(10, 2));
  }
}

TEST_F(CliTest, InPlaceTwiceRestoresTheDocuments) {
  const Bytes a = Random(4'301, 7), b = Random(131, 8);
  Write(dir / "a", a);
  Write(dir / "b.x", b);
  ASSERT_EQ(RunWith({"--in-place", "a", "b.x"}).status, 0);
  EXPECT_EQ(Read(dir / "a"), Encoded(a, PassKeys));
  EXPECT_EQ(Read(dir / "b.x"), Encoded(b, PassKeys));
  ASSERT_EQ(RunWith({"--in-place", "a", "b.x"}).status, 0);
  EXPECT_EQ(Read(dir / "a"), a);
  EXPECT_EQ(Read(dir / "b.x"), b);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a", "b.x"}));
}

// The first line alone, without its byte-order mark and line end; a blank at either end is a key.
TEST_F(CliTest, PasswordFileAndStandardInputGiveTheSameKeys) {
  const Bytes doc = Random(1'000, 9);
  Write(dir / "doc", doc);
  const std::string keys = " Q\xC2\xA3x ";
  Write(dir.Beside(".p"), BytesOf("\xEF\xBB\xBF" + keys + "\r\nSECOND LINE\r\n"));
  ASSERT_EQ(Run({"--password-file", dir.Beside(".p"), "-o", "bom", "doc"}).status, 0);
  ASSERT_EQ(Run({"--password-file", "-", "-o", "stdin", "doc"}, keys + "\n").status, 0);
  ASSERT_EQ(Run({"--password-file", "-", "-o", "noend", "doc"}, keys).status, 0);
  EXPECT_EQ(Read(dir / "bom"), Encoded(doc, L" Q\u00a3x "));
  EXPECT_EQ(Read(dir / "stdin"), Read(dir / "bom"));
  EXPECT_EQ(Read(dir / "noend"), Read(dir / "bom"));
}

TEST_F(CliTest, ExistingOutputIsReplacedOnlyWithForce) {
  const Bytes doc = Random(300, 10), old = Random(20, 11);
  Write(dir / "doc", doc);
  fs::create_directory(dir / "out");
  for (const std::vector<std::string>& way :
       {std::vector<std::string>{"-o", "out/doc"}, std::vector<std::string>{"-d", "out"}}) {
    Write(dir / "out" / "doc", old);
    std::vector<std::string> args = way;
    args.push_back("doc");
    const Ran kept = RunWith(args);
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("doc: The output exists: --force replaces it"), std::string::npos) << kept.err;
    EXPECT_EQ(Read(dir / "out" / "doc"), old);
    args.insert(args.begin(), "--force");
    EXPECT_EQ(RunWith(args).status, 0);
    EXPECT_EQ(Read(dir / "out" / "doc"), Encoded(doc, PassKeys));
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doc", "out", "out/doc"}));
}

// The commit that the source is at, as git names it; "unknown" where it has no git.
std::string Commit() {
  const Ran git = RunIn(fs::temp_directory_path(), {"/usr/bin/git", "-C", VELLORAN_SOURCE, "rev-parse", "--short", "HEAD"}, {});
  return git.status == 0 ? git.out.substr(0, git.out.find('\n')) : "unknown";
}

TEST_F(CliTest, HelpAndVersion) {
  const Ran help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"Usage: velloran-alder-cli [options] [--] DOCUMENT...", "--password-file FILE",
                           "--force", "-h, --help", "Exit status: 0", "143 by SIGTERM", "Example:"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  EXPECT_EQ(Run({"-h"}).out, help.out);
  const Ran version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The build as the About box shows it, the commit and the licence.
  EXPECT_EQ(version.out, "velloran-alder-cli 170414\ncommit " + Commit() +
                             "\nMIT License, Copyright (c) 2026 the Velloran-Alder developers\n");
  // Options as the parser takes them in turn: one that is another's value is that value, and the
  // text ends the parse wherever it comes.
  EXPECT_EQ(Run({"-d", "sub", "--help", "doc"}).out, help.out);
  EXPECT_EQ(Run({"--bogus", "--help"}).status, 2);
  for (const std::vector<std::string>& valued :
       {std::vector<std::string>{"-o", "--help", "doc"}, {"-o", "-h", "doc"}, {"-vo", "--version", "doc"}}) {
    const Ran r = Run(valued);
    EXPECT_EQ(r.status, 2) << valued[1];
    EXPECT_EQ(r.out, "") << valued[1];
  }
  EXPECT_EQ(Run({"--password-file", "--version", "-d", "sub", "doc"}).out, "");
  EXPECT_EQ(Run({"--password-file=--version", "-d", "sub", "doc"}).out, "");
}

// Options as GNU's tools take them: a value joined to its letter or after the = of its long name,
// letters together.
TEST_F(CliTest, OptionsAsGnuToolsTakeThem) {
  const Bytes doc = Random(200, 5);
  Write(dir / "doc", doc);
  fs::create_directory(dir / "out");
  Write(dir / "pass", BytesOf(std::string(Pass) + "\n"));
  struct Case {
    std::vector<std::string> args;
    std::string told;
  };
  const Case cases[] = {
      {{"--password-file=pass", "-oout/doc", "doc"}, ""},
      {{"-dout", "--password-file", "pass", "doc"}, ""},
      {{"-vdout", "--password-file=pass", "doc"}, "velloran-alder-cli: wrote out/doc\n"},
      {{"-vo", "out/doc", "--password-file=pass", "doc"}, "velloran-alder-cli: wrote out/doc\n"},
      {{"--in-place", "--password-file=pass", "--", "out/doc"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    if (c.args[0] == "--in-place") Write(dir / "out" / "doc", doc);
    const Ran r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.told);
    EXPECT_EQ(Read(dir / "out" / "doc"), Encoded(doc, PassKeys));
    fs::remove(dir / "out" / "doc");
  }
}

// After --, every argument is a document, one that looks like an option too; - is still standard
// input, and a file of that name is ./-.
TEST_F(CliTest, AfterDoubleDashEveryArgumentIsADocument) {
  fs::create_directory(dir / "out");
  const std::string names[] = {"-v", "--help", "-", "--"};
  for (size_t i = 0; i < std::size(names); ++i) Write(dir / names[i], Random(100 + i, uint32_t(i)));
  const Ran r = RunWith({"-d", "out", "--", "-v", "--help", "./-", "--"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  for (size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(Read(dir / "out" / names[i]), Encoded(Random(100 + i, uint32_t(i)), PassKeys)) << names[i];
  const std::string pass = dir.Beside(".pass");
  Write(pass, BytesOf(std::string(Pass) + "\n"));
  const Ran after = Run({"--password-file", pass, "-o", "in", "--", "-"}, Text(Random(300, 9)));
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(Read(dir / "in"), Encoded(Random(300, 9), PassKeys));
}

// What a name is, told by lstat: the kind of file, and a link's target.
struct Kind {
  mode_t type;
  std::string target;
  bool operator==(const Kind&) const = default;
};
Kind KindOf(const fs::path& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return {0, ""};
  std::error_code e;
  return {mode_t(st.st_mode & S_IFMT), S_ISLNK(st.st_mode) ? fs::read_symlink(p, e).string() : ""};
}

// Bound by its name in the folder, from there: the whole path may be longer than an address holds.
void MakeSocket(const fs::path& folder, const char* name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0), here = open(".", O_RDONLY | O_DIRECTORY);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, name);
  const bool bound = chdir(folder.c_str()) == 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  const int error = errno;
  EXPECT_EQ(fchdir(here), 0);
  close(here);
  close(fd);
  ASSERT_TRUE(bound) << strerror(error);
}

// Only a regular file is a document or an output: a device, a named pipe, a socket or a folder is
// refused with or without --force, never waited on, never replaced, and stays what it was.
TEST_F(CliTest, OnlyRegularFilesAreDocumentsAndOutputs) {
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  MakeSocket(dir.path(), "socket");
  // A device of the test's own where the system lets it be made (root); the system's null device
  // only where nothing could replace it.
  const bool device = mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  fs::create_symlink("fifo", dir / "tofifo");
  fs::create_symlink("nothing", dir / "dangling");
  Write(dir / "doc", Random(100, 1));
  std::vector<std::string> others = {"folder", "fifo", "socket", "tofifo", "/dev/null"};
  if (device) others.push_back("device");
  std::map<std::string, Kind> kinds;
  for (const std::string& o : others) kinds[o] = KindOf(dir / o);
  kinds["dangling"] = KindOf(dir / "dangling");
  const std::vector<std::string> before = dir.Names();

  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  std::vector<Case> cases;
  for (const std::string& o : others) {
    for (const char* force : {"-v", "--force"}) {
      cases.push_back({{force, "-d", "out", o}, o + ": The document is no regular file"});
      // The system's own device only where a fault could not replace it: as an output kept.
      if (o == "/dev/null" && force != std::string("-v")) continue;
      cases.push_back({{force, "-o", o, "doc"}, "doc: The output is no regular file: it is never replaced"});
      if (o != "/dev/null") cases.push_back({{force, "--in-place", o}, o + ": The document is no regular file"});
    }
  }
  cases.push_back({{"--force", "-o", "dangling", "doc"}, "doc: The output is a link to nothing"});
  cases.push_back({{"--in-place", "dangling"}, "dangling: The output is a link to nothing"});
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "out" / "doc");  // -d's output a folder
  cases.push_back({{"--force", "-d", "out", "doc"}, "doc: The output is no regular file: it is never replaced"});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Ran r = RunWith(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velloran-alder-cli: " + c.says + "\n");
    for (const auto& [name, kind] : kinds) EXPECT_EQ(KindOf(dir / name), kind) << name;
    EXPECT_EQ(Read(dir / "doc"), Random(100, 1));
    std::vector<std::string> now = dir.Names();
    std::erase(now, "out"), std::erase(now, "out/doc");
    EXPECT_EQ(now, before);
  }
}

// A symbolic link as the output, or as the document replaced in place, stands for its target: the
// target gets the output, its new file made beside it, and the link stays the same link.
TEST_F(CliTest, LinksAreFollowedToTheirTargets) {
  fs::create_directory(dir / "files");
  fs::create_directory(dir / "links");
  const Bytes doc = Random(500, 1);
  Write(dir / "doc", doc);
  struct Case {
    std::vector<std::string> args;
    Bytes target;  // what files/target holds after
  };
  const Case cases[] = {
      {{"--force", "-o", "links/link", "doc"}, Encoded(doc, PassKeys)},
      {{"--force", "-d", "links", "doc"}, Encoded(doc, PassKeys)},  // links/doc leads to it too
      {{"--in-place", "links/link"}, Encoded(Random(300, 2), PassKeys)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Write(dir / "files" / "target", Random(300, 2));
    fs::create_symlink("../files/target", dir / "links" / "link");
    fs::create_symlink(dir / "links" / "link", dir / "links" / "doc");  // a link to a link
    const Ran r = RunWith(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read(dir / "files" / "target"), c.target);
    EXPECT_EQ(KindOf(dir / "links" / "link"), (Kind{S_IFLNK, "../files/target"}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doc", "files", "files/target", "links", "links/doc",
                                                      "links/link"}));
    fs::remove(dir / "links" / "link");
    fs::remove(dir / "links" / "doc");
  }
  // Without --force the target is an existing output like any other.
  Write(dir / "files" / "target", Random(300, 2));
  fs::create_symlink("../files/target", dir / "links" / "link");
  const Ran kept = RunWith({"-o", "links/link", "doc"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "velloran-alder-cli: doc: The output exists: --force replaces it\n");
  EXPECT_EQ(Read(dir / "files" / "target"), Random(300, 2));
}

// Linux names are bytes: one that is no UTF-8 is the very file the system calls get, wherever the
// program looks at a file (the documents, a -d folder, a link and its target, a password file), and
// messages show its bytes that are no UTF-8 as \xHH; controls and marks of direction as \xHH or
// \uHHHH, so that no name makes a line, moves the cursor or turns the text around it; the rest as it is.
TEST_F(CliTest, FileNamesAreBytesShownSafely) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"caf\xE9.txt", "caf\\xE9.txt"},
      {"\xE2\x82\xAC-\xE6\x96\x87.txt", "\xE2\x82\xAC-\xE6\x96\x87.txt"},  // three bytes each
      {"\xE0\xA0\x80-\xE0\xBC\x80", "\xE0\xA0\x80-\xE0\xBC\x80"},          // three, below U+1000
      {"\xF0\x9F\x93\x84", "\xF0\x9F\x93\x84"},                          // four
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},  // a slash in three bytes: no character
      {"\xE0\x9F\xBF", "\\xE0\\x9F\\xBF"},  // U+07FF in three: neither
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate: no character
      {"\xE2\x82x", "\\xE2\\x82x"},          // cut short
      {"\xC0\xAF\xFF\xFE", "\\xC0\\xAF\\xFF\\xFE"},
      {"a\nvelloran-alder-cli: wrote b\r", "a\\x0Avelloran-alder-cli: wrote b\\x0D"},
      {"\x1B]0;title\x07\x1B[2J\x7F\t", "\\x1B]0;title\\x07\\x1B[2J\\x7F\\x09"},
      {"nel\xC2\x85" "csi\xC2\x9B" "nbsp\xC2\xA0", "nel\\u0085csi\\u009Bnbsp\xC2\xA0"},
      {"evil\xE2\x80\xAEtxt.exe", "evil\\u202Etxt.exe"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202A\\u202B\\u202C\\u202D"},
      {"\xE2\x81\xA6i\xE2\x81\xA7i\xE2\x81\xA8i\xE2\x81\xA9", "\\u2066i\\u2067i\\u2068i\\u2069"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C\xE2\x80\xA8\xE2\x80\xA9", "\\u200E\\u200F\\u061C\\u2028\\u2029"},
      {"\xE2\x80\x8D\xE2\x81\xA0", "\xE2\x80\x8D\xE2\x81\xA0"},  // joiners join, and go no other way
  };
  const std::string out = "out\xE9", pass = "pass\xFF";
  fs::create_directory(dir / out);
  Write(dir / pass, BytesOf(std::string(Pass) + "\n"));
  std::vector<std::string> args = {"-v", "--password-file", pass, "-d", out};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Write(dir / cases[i].name, Random(100, uint32_t(i)));
    args.push_back(cases[i].name);
  }
  // A link so named, to a target so named.
  Write(dir / "t\xE9rget", Random(100, 99));
  fs::create_symlink("t\xE9rget", dir / "l\xE9nk");
  args.push_back("l\xE9nk");
  const Ran r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string said;
  for (size_t i = 0; i < std::size(cases); ++i) {
    said += "velloran-alder-cli: wrote out\\xE9/" + cases[i].shown + "\n";
    EXPECT_EQ(Read(dir / out / cases[i].name), Encoded(Random(100, uint32_t(i)), PassKeys)) << cases[i].shown;
  }
  said += "velloran-alder-cli: wrote out\\xE9/l\\xE9nk\n";
  EXPECT_EQ(r.err, said);
  EXPECT_EQ(Read(dir / out / "l\xE9nk"), Encoded(Random(100, 99), PassKeys));
  EXPECT_EQ(dir.Names().size(), 2 * std::size(cases) + 5);

  // In place through the link: its target replaced, the link left a link.
  const Ran inPlace = Run({"--password-file", pass, "--in-place", cases[0].name, "l\xE9nk"});
  ASSERT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(Read(dir / cases[0].name), Encoded(Random(100, 0), PassKeys));
  EXPECT_EQ(Read(dir / "t\xE9rget"), Encoded(Random(100, 99), PassKeys));
  EXPECT_TRUE(fs::is_symlink(dir / "l\xE9nk"));
  EXPECT_EQ(dir.Names().size(), 2 * std::size(cases) + 5);
  // And so in a usage error and in a refusal.
  const Ran one = Run({"--password-file", pass, "--in-place", "l\xE9nk", "t\xE9rget"});
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(one.err.substr(0, one.err.find('\n')), "velloran-alder-cli: l\\xE9nk and t\\xE9rget are one file");
  const Ran missing = Run({"--password-file", pass, "--in-place", "\x1B[2Jgone"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "velloran-alder-cli: \\x1B[2Jgone: Can't open file 1: can't open \\x1B[2Jgone: No such file "
                         "or directory\n");
}

// A path of 255 characters is taken, one of 256 refused, never cut: the document's and the output's.
TEST_F(CliTest, PathsOfUpTo255Characters) {
  fs::create_directory(dir / "f");  // names of at most 255 bytes, paths longer
  const Bytes doc = Random(50, 1);
  Write(dir / "short", doc);
  for (const size_t length : {255, 256}) {
    SCOPED_TRACE(length);
    const std::string in = "f/" + std::string(length - 2, 'i'), out = "f/" + std::string(length - 2, 'o');
    Write(dir / in, doc);
    const Ran read = RunWith({"-o", "x", in}), written = RunWith({"-o", out, "short"});
    if (length == 255) {
      EXPECT_EQ(read.status, 0) << read.err;
      EXPECT_EQ(written.status, 0) << written.err;
      EXPECT_EQ(Read(dir / "x"), Encoded(doc, PassKeys));
      EXPECT_EQ(Read(dir / out), Encoded(doc, PassKeys));
    } else {
      EXPECT_EQ(read.err, "velloran-alder-cli: " + in + ": The path is too long: the program takes 255 characters\n");
      EXPECT_EQ(written.err, "velloran-alder-cli: short: The path is too long: the program takes 255 characters\n");
      EXPECT_EQ(read.status, 1);
      EXPECT_EQ(written.status, 1);
    }
    fs::remove_all(dir / "f");
    fs::create_directory(dir / "f");
    fs::remove(dir / "x");
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"f", "short"}));
}

// A reader gone from standard error fails the messages alone: every document is done, and the exit
// status is the documents' own. The help's text unwritten is a failure.
TEST_F(CliTest, MessagesThatCannotBeWrittenStopNothing) {
  fs::create_directory(dir / "out");
  Write(dir / "a", Random(100, 1));
  Write(dir / "b", Random(200, 2));
  Write(dir / "small", Random(3, 3));
  Write(dir.Beside(".pass"), BytesOf(std::string(Pass) + "\n"));
  for (const auto& [docs, status] : {std::pair{std::vector<std::string>{"a", "b"}, 0},
                                     std::pair{std::vector<std::string>{"small", "a", "b"}, 1}}) {
    std::vector<std::string> args = {"-v", "--password-file", dir.Beside(".pass"), "-d", "out"};
    args.insert(args.end(), docs.begin(), docs.end());
    const Ran r = RunIn(dir.path(), Cli, args, "", true);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(Read(dir / "out" / "a"), Encoded(Random(100, 1), PassKeys));
    EXPECT_EQ(Read(dir / "out" / "b"), Encoded(Random(200, 2), PassKeys));
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
  }
  for (const char* option : {"--help", "--version"}) {
    const Ran full = RunIn(dir.path(), {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", VELLORAN_CLI}, {option});
    EXPECT_EQ(full.status, 1) << option;
  }
}

}  // namespace
