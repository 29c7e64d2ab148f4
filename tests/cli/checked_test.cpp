// What the program reads and replaces is what it looked at before the run, and what it writes is
// no more readable than what it read: names swapped for links or other files meanwhile, the rights
// of a replaced file, and standard input and output as the document and the output.
#include <fcntl.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/cli/run.h"
#include "tests/support/model.h"

namespace {

const std::vector<std::string> Cli = {VELLORAN_CLI};

struct Checked : testing::Test {
  Folder dir;
  std::string pass = dir.Beside(".pass");
  void SetUp() override { Write(pass, BytesOf("QUIET\n")); }
  Ran Run(std::vector<std::string> args, const std::vector<std::string>& program = Cli, const std::string& in = "") {
    args.insert(args.begin(), {"--password-file", pass});
    return RunIn(dir.path(), program, args, in);
  }
};

struct stat Stat(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st;
}
mode_t Mode(const fs::path& p) { return Stat(p).st_mode & 07777; }

void Exchange(const fs::path& a, const fs::path& b) {
  ASSERT_EQ(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0) << strerror(errno);
}

// The document swapped with a link to a private file outside the folder, back and forth, while the
// program runs again and again. A look that sees the link takes the private file, and its output is
// as private; a look that sees the document reads the document or refuses: never the private file
// under the document's rights.
TEST_F(Checked, DocumentSwappedForALinkIsReadAsCheckedOrRefused) {
  const Bytes doc = Random(20'000, 1), secret = Random(20'000, 2);
  Write(dir / "doc", doc);
  fs::permissions(dir / "doc", fs::perms(0644));
  const std::string secretPath = dir.Beside(".secret");
  Write(secretPath, secret);
  fs::permissions(secretPath, fs::perms(0600));
  fs::create_symlink(secretPath, dir / "link");
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    while (!done) Exchange(dir / "doc", dir / "link");
  });
  const Bytes docEncoded = Encoded(doc, L"QUIET"), secretEncoded = Encoded(secret, L"QUIET");
  const mode_t was = umask(022);
  int asChecked = 0, refused = 0, throughLink = 0;
  for (int n = 0; n < 600; ++n) {
    const Ran r = Run({"--force", "-o", "out", "doc"});
    if (r.status == 1) {
      // Or, where the link went between the look at it and the reading of it, a look that failed.
      if (r.err != "velloran-alder-cli: doc: The document is no regular file\n") {
        EXPECT_EQ(r.err, "velloran-alder-cli: doc: The document changed since it was checked\n");
      }
      ++refused;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes out = Read(dir / "out");
    if (out == docEncoded) {
      EXPECT_EQ(Mode(dir / "out"), 0644u);
      ++asChecked;
    } else {
      ASSERT_EQ(out, secretEncoded) << "neither file's encoding";
      EXPECT_EQ(Mode(dir / "out"), 0600u) << "the private file's encoding, readable by all";
      ++throughLink;
    }
    fs::remove(dir / "out");
  }
  umask(was);
  done = true;
  swapper.join();
  std::cout << "[ swaps    ] " << asChecked << " read as checked, " << throughLink << " through the link seen, "
            << refused << " refused\n";
  EXPECT_GT(asChecked, 0);
  EXPECT_GT(refused, 0) << "no swap came between a look and an open";
}

// Held by strace at the count pass's open of the document, which inotify tells, the test swaps one
// name: the document (for a link), the output's folder (for a link to another folder), or the
// existing output (for another file). The run refuses in words that name what changed, and nothing
// is written anywhere.
struct Swapped {
  const char* name;
  std::vector<std::string> args;
  const char* a;  // exchanged with b
  const char* b;
  const char* says;
};
void PrintTo(const Swapped& s, std::ostream* out) { *out << s.name; }

class SwapAtOpen : public testing::TestWithParam<Swapped> {};

TEST_P(SwapAtOpen, IsRefusedAndWritesNothing) {
  const Swapped& c = GetParam();
  Folder dir;
  const std::string doc = (dir / "doc").string();
  Write(doc, Random(5'000, 1));
  const std::string pass = dir.Beside(".pass");
  Write(pass, BytesOf("QUIET\n"));
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "elsewhere");
  Write(dir / "old", Random(60, 2));
  Write(dir / "other", Random(70, 3));
  fs::create_symlink("elsewhere", dir / "outlink");
  fs::create_symlink("other", dir / "doclink");
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, doc.c_str(), IN_OPEN), 0);
  std::thread swapper([&] {
    inotify_event e[4];
    if (read(watch, e, sizeof e) > 0) Exchange(dir / c.a, dir / c.b);
  });
  std::vector<std::string> args = {"--password-file", pass};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(doc);
  const std::vector<std::string> before = dir.Names();
  const Ran r = RunIn(dir.path(),
                      {"/usr/bin/strace", "-o", "/dev/null", "-E", NoLeakCheck, "-e", "trace=openat", "-P", doc, "-e",
                       "inject=openat:delay_exit=3000000:when=1", VELLORAN_CLI},
                      args);
  swapper.join();
  close(watch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "velloran-alder-cli: " + doc + ": " + c.says + "\n");
  EXPECT_EQ(dir.Names(), before) << "a file was made";
  const Bytes old = Read(dir / "old"), other = Read(dir / "other");  // each under its own name or the other's
  EXPECT_TRUE((old == Random(60, 2) && other == Random(70, 3)) || (old == Random(70, 3) && other == Random(60, 2)));
}

INSTANTIATE_TEST_SUITE_P(
    Checked, SwapAtOpen,
    testing::Values(Swapped{"Document", {"-o", "new"}, "doc", "doclink", "The document changed since it was checked"},
                    Swapped{"OutputFolder", {"-o", "out/new"}, "out", "outlink",
                            "The output's folder changed since it was checked"},
                    Swapped{"ExistingOutput", {"--force", "-o", "old"}, "old", "other",
                            "The output changed since it was checked"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Owner {
  uid_t uid;
  gid_t gid;
};
Owner Nobody() {
  const passwd* p = getpwnam("nobody");
  return p ? Owner{p->pw_uid, p->pw_gid} : Owner{65534, 65534};
}

// A replaced file keeps its mode less what the document lacks, its owner and group, its extended
// attributes and its ACL; set-user-ID and set-group-ID bits go, with a warning; a new output is no
// more readable than its document, whatever the umask.
TEST_F(Checked, ReplacedFilesKeepTheirRightsAndPrivateDocumentsStayPrivate) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file's owner needs root";
  const Owner nobody = Nobody();
  struct Case {
    const char* name;
    std::vector<std::string> args;  // on doc, 0600 unless told
    mode_t docMode, outMode;        // outMode 0: no output there before
    mode_t umask, expect;
    bool owned;  // the replaced file (or the document in place) is nobody's
    bool warns;
  };
  const Case cases[] = {
      {"in place keeps the document's mode", {"--in-place"}, 0755, 0, 022, 0755, false, false},
      {"in place keeps its owner", {"--in-place"}, 0640, 0, 022, 0640, true, false},
      {"a private document's output replacing a public one", {"--force", "-o", "out"}, 0600, 0644, 022, 0600, true,
       false},
      {"a public document's output keeps the replaced mode", {"--force", "-o", "out"}, 0666, 0640, 022, 0640, true,
       false},
      {"set-user-ID dropped", {"--in-place"}, 04755, 0, 022, 0755, false, true},
      {"set-group-ID dropped", {"--force", "-o", "out"}, 0755, 02750, 022, 0750, true, true},
      {"a new output of a private document", {"-o", "out"}, 0600, 0, 0, 0600, false, false},
      {"a new output as the umask says", {"-o", "out"}, 0644, 0, 027, 0640, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes doc = Random(1'000, 5);
    Write(dir / "doc", doc);
    ASSERT_EQ(chmod((dir / "doc").c_str(), c.docMode), 0);
    const fs::path replaced = c.args[0] == std::string("--in-place") ? dir / "doc" : dir / "out";
    if (c.outMode) {
      Write(dir / "out", Random(10, 6));
      ASSERT_EQ(chmod((dir / "out").c_str(), c.outMode), 0);
    }
    if (c.owned) {
      ASSERT_EQ(chown(replaced.c_str(), nobody.uid, nobody.gid), 0);
      ASSERT_EQ(chmod(replaced.c_str(), c.outMode ? c.outMode : c.docMode), 0);  // chown cleared set-ID bits
    }
    std::vector<std::string> args = c.args;
    args.push_back("doc");
    const mode_t was = umask(c.umask);
    const Ran r = Run(args);
    umask(was);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.warns ? "velloran-alder-cli: " + replaced.filename().string() +
                                   ": its set-user-ID and set-group-ID bits are not kept for new contents\n"
                             : "");
    EXPECT_EQ(Read(replaced), Encoded(doc, L"QUIET"));
    const struct stat st = Stat(replaced);
    EXPECT_EQ(st.st_mode & 07777, c.expect) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(st.st_uid, c.owned ? nobody.uid : 0u);
    EXPECT_EQ(st.st_gid, c.owned ? nobody.gid : 0u);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    fs::remove(dir / "doc");
    fs::remove(dir / "out");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
  }
}

// An ACL that lets one more user read, and a user attribute, go with the replaced file; where the
// file system keeps neither, the test says so and skips.
TEST_F(Checked, ReplacedFilesKeepTheirAttributesAndAcl) {
  Write(dir / "doc", Random(500, 7));
  fs::permissions(dir / "doc", fs::perms(0640));
  // user::rw- user:nobody:r-- group::--- mask::r-- other::---, as the kernel stores it.
  const Owner nobody = Nobody();
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const Entry entries[] = {{1, 6, ~0u}, {2, 4, nobody.uid}, {4, 0, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  std::string acl(4, '\0');
  acl[0] = 2;  // the format's version
  for (const Entry& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  if (setxattr((dir / "doc").c_str(), "user.origin", "kept", 4, 0) != 0 ||
      setxattr((dir / "doc").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "the file system of " << dir.path() << " keeps no extended attributes or ACLs: " << strerror(errno);
  const Ran r = Run({"--in-place", "doc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(dir / "doc"), Encoded(Random(500, 7), L"QUIET"));
  char value[256];
  const ssize_t n = getxattr((dir / "doc").c_str(), "user.origin", value, sizeof value);
  EXPECT_EQ(std::string(value, size_t(std::max<ssize_t>(n, 0))), "kept");
  const ssize_t a = getxattr((dir / "doc").c_str(), "system.posix_acl_access", value, sizeof value);
  EXPECT_EQ(std::string(value, size_t(std::max<ssize_t>(a, 0))), acl) << "the ACL is lost";
  EXPECT_EQ(Mode(dir / "doc"), 0640u);
}

// As a user without root's rights: his own private document stays private, replaced or new.
TEST_F(Checked, AUserWithoutRootKeepsHisRights) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming user nobody needs root";
  const Owner nobody = Nobody();
  ASSERT_EQ(chown(dir.path().c_str(), nobody.uid, nobody.gid), 0);
  ASSERT_EQ(chmod(pass.c_str(), 0644), 0);
  Write(dir / "doc", Random(400, 8));
  Write(dir / "out", Random(40, 9));
  for (const char* f : {"doc", "out"}) ASSERT_EQ(chown((dir / f).c_str(), nobody.uid, nobody.gid), 0);
  ASSERT_EQ(chmod((dir / "doc").c_str(), 0600), 0);
  ASSERT_EQ(chmod((dir / "out").c_str(), 0644), 0);
  const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody.uid),
                                             "--regid=" + std::to_string(nobody.gid), "--clear-groups", VELLORAN_CLI};
  const mode_t was = umask(0);
  const Ran forced = Run({"--force", "-o", "out", "doc"}, asNobody);
  const Ran fresh = Run({"-o", "new", "doc"}, asNobody);
  ASSERT_EQ(chmod((dir / "doc").c_str(), 0750), 0);
  const Ran inPlace = Run({"--in-place", "doc"}, asNobody);
  umask(was);
  ASSERT_EQ(forced.status, 0) << forced.err;
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  ASSERT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(Mode(dir / "out"), 0600u);
  EXPECT_EQ(Mode(dir / "new"), 0600u);
  EXPECT_EQ(Mode(dir / "doc"), 0750u);
  for (const char* f : {"doc", "out", "new"}) EXPECT_EQ(Stat(dir / f).st_uid, nobody.uid) << f;
  EXPECT_EQ(Read(dir / "new"), Encoded(Random(400, 8), L"QUIET"));
  EXPECT_EQ(Read(dir / "doc"), Encoded(Random(400, 8), L"QUIET"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doc", "new", "out"}));
}

// - as the document is standard input, read into memory; -o - writes to standard output; both
// through pipes, and a pipe under another name is refused as one.
TEST_F(Checked, StandardInputAndOutput) {
  const Bytes doc = Random(9'000, 10);
  Write(dir / "doc", doc);
  auto piped = [&](const std::string& line) {
    return RunIn(dir.path(), {"/bin/sh", "-c", line, VELLORAN_CLI, pass}, {});
  };
  const Ran both = piped("cat doc | \"$0\" --password-file \"$1\" -o - - | cat > piped");
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(Read(dir / "piped"), Encoded(doc, L"QUIET"));
  const Ran in = Run({"-o", "fromstdin", "-"}, Cli, Text(doc));
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(Read(dir / "fromstdin"), Encoded(doc, L"QUIET"));
  const Ran out = Run({"-o", "-", "doc"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(BytesOf(out.out), Encoded(doc, L"QUIET"));
  // Longer than the largest document: the size refusal, after 2,800,001 bytes read.
  const Ran big = piped("head -c 3000000 /dev/zero | \"$0\" --password-file \"$1\" -o big -");
  EXPECT_EQ(big.status, 1);
  EXPECT_EQ(big.err, "velloran-alder-cli: -: Big file.Please open smaller file or upgrade program\n");
  const Ran small = Run({"-o", "small", "-"}, Cli, "abc");
  EXPECT_EQ(small.err, "velloran-alder-cli: -: Small file.Please open bigger file\n");
  const Ran stdinByName = piped("cat doc | \"$0\" --password-file \"$1\" -o x /dev/stdin");
  EXPECT_EQ(stdinByName.status, 1);
  EXPECT_EQ(stdinByName.err,
            "velloran-alder-cli: /dev/stdin: The document is a pipe by another name: - reads standard input\n");
  // The program's own status, as the pipe's last program's is the shell's.
  const Ran stdoutByName = piped("{ \"$0\" --password-file \"$1\" -o /dev/stdout doc 2>&1; echo \"status $?\"; } | cat");
  EXPECT_EQ(stdoutByName.out,
            "velloran-alder-cli: doc: The output is a pipe by another name: -o - writes to standard output\nstatus 1\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doc", "fromstdin", "piped"}));
}

}  // namespace
