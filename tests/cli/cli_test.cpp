// The command-line program on Linux, run as a script runs it, its outputs set against the format.
#include <gtest/gtest.h>

#include "tests/cli/run.h"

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
    Write(dir.path().string() + ".pass", BytesOf(password + "\n"));
    args.insert(args.begin(), {"--password-file", dir.path().string() + ".pass"});
    Ran r = Run(args);
    fs::remove(dir.path().string() + ".pass");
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
      {{"-d", "sub", "-"}, Pass, "standard input"},
      {{"-d", "sub", "doc", "sub2/doc"}, Pass, "doc and sub2/doc would be written to the same output"},
      {{"--in-place", "doc", "./doc"}, Pass, "the same output"},
      {{"--in-place", "doc", "link"}, Pass, "the same output"},
      {{"-d", "sub", "doc"}, "AB" "a" "DEF", "character 3 of the password is no key"},
      {{"-d", "sub", "doc"}, "ABCDX\xFF", "character 6 of the password is no key"},
      {{"-d", "sub", "doc"}, "ABCD", "too short"},
      {{"-d", "sub", "doc"}, " ABC", "too short"},  // the blank is a key, but four are too few
      {{"-d", "sub", "doc"}, std::string(21, 'Q'), "too long"},
      {{"-d", "sub", "doc"}, "", "no terminal"},
      {{"--password-file", "nothing.txt", "-d", "sub", "doc"}, "", "can't read the password file nothing.txt"},
  };
  Write(dir / "doc", Random(100, 1));
  Write(dir / "other", Random(100, 2));
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / "sub2");
  Write(dir / "sub2" / "doc", Random(100, 3));
  fs::create_symlink("doc", dir / "link");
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
  for (const char* says : {"small.txt: Small file.Please open bigger file", "missing.txt: Can't open file 1",
                           "big.txt: Big file.Please open smaller file or upgrade program",
                           "The path is too long", "wrote out/one.txt", "wrote out/two.txt"})
    EXPECT_NE(r.err.find(says), std::string::npos) << says << " in " << r.err;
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
  Write(dir.path().string() + ".p", BytesOf("\xEF\xBB\xBF" + keys + "\r\nSECOND LINE\r\n"));
  ASSERT_EQ(Run({"--password-file", dir.path().string() + ".p", "-o", "bom", "doc"}).status, 0);
  fs::remove(dir.path().string() + ".p");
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

TEST_F(CliTest, HelpAndVersion) {
  const Ran help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"Usage: velloran-alder-cli [options] [--] DOCUMENT...", "--password-file FILE",
                           "--force", "Exit status: 0", "Example:"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  const Ran version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Velloran-Alder (170414)\n");  // as the About box shows it
}

}  // namespace
