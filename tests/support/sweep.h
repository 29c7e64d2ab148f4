// Whatever fails in a run, it keeps its promise: either it finishes and the output holds exactly a
// clean run's bytes, or it is refused with one "Warring" box and leaves the folder as it was; never
// a crash, a hang, or the closing message over wrong or short output. Tried on the real program
// (onerun) from outside: every file system call of a run made to fail in turn with strace, at each
// position and from each position on, files that cannot grow, memory that runs out for real, and
// the program killed at each call. The command-line program is held to the same promise, told by
// its exit status and the box's words on stderr, with the calls on its document, its output, the
// new file and their folder failing in turn and killed at each. Each injected failure must show in
// strace's log on those files, each kill in the run's end, and the clean traced run must show the
// calls its family must make: a sweep that injects nothing fails.
//
// The sweep's machinery, for the encoder's sweep (tests/encoder/sweep_test.cpp, onerun) and the
// command line's (tests/cli/sweep_test.cpp, onecli): each test program includes it once.
#pragma once
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/spawn.h"
#include "tests/support/texts.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t DocSize = 10'000;  // more than two of the streams' 4,096-byte buffers

// The file system calls of a run and the errors each of them can really give.
struct Call {
  const char* name;
  std::vector<const char*> errors;
};
const Call Calls[] = {
    {"openat", {"EACCES", "EPERM", "EIO", "EMFILE", "ENOENT", "EINTR"}},
    {"newfstatat", {"EACCES", "EIO"}},
    {"read", {"EIO", "EINTR"}},
    {"write", {"EIO", "ENOSPC", "EDQUOT", "EFBIG", "EINTR"}},
    {"fsync", {"EIO", "ENOSPC", "EDQUOT"}},
    {"close", {"EIO", "EINTR"}},
    {"fcntl", {"EBADF"}},  // the only error of fdopen's F_GETFL
    {"renameat", {"EACCES", "EIO", "EXDEV", "EBUSY"}},
    {"renameat2", {"EACCES", "EIO", "EXDEV", "EBUSY", "EEXIST"}},  // the move that never replaces
    // The replaced file's rights onto the new one.
    {"fchown", {"EPERM", "EIO"}},
    {"fchmod", {"EPERM", "EIO"}},
    {"flistxattr", {"EIO", "E2BIG"}},
    {"fremovexattr", {"EPERM", "EIO"}},
};
// Only the calls on the run's own files are swept; the program's start names them but is none.
const std::string Start = "execve";

struct Traced {
  std::string name;
  bool onNew;   // on the new file
  bool onCase;  // on the document, the output, the new file or their folder
  bool operator==(const Traced&) const = default;
};

// A call a run must make, at least this often: one whose traced line holds each of these texts.
struct Need {
  std::string call;
  std::vector<std::string> holds;
  size_t least;
};

struct Family {
  const char* name;
  bool existing;         // an output is there before the run
  bool self;             // the output is the input itself
  bool readOnly;         // the existing output may not be replaced
  bool command = false;  // run by the command-line program, not by onerun: --force -o, --in-place, or -o
  bool folder = false;   // the command line's -d: the output in the case's folder out, under the input's name
  bool plain = false;    // onerun's expansion and compaction take the plain loops
};
void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

struct Entry {
  Bytes bytes;
  fs::perms perms;
  bool operator==(const Entry&) const = default;
};
using Folder = std::map<std::string, Entry>;

Folder Listing(const fs::path& dir) {
  Folder f;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    f[e.path().lexically_relative(dir).string()] = {e.is_directory() ? Bytes{} : Read(e.path()),
                                                    e.status().permissions()};
  return f;
}

std::string Describe(const Folder& f) {
  std::string s;
  for (const auto& [name, e] : f) s += " " + name + " (" + std::to_string(e.bytes.size()) + " bytes)";
  return s;
}

bool IsTemp(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name.size() == 15 && name.starts_with("~va") && name.ends_with(".tmp");
}

using Box = std::pair<std::string, std::string>;                 // caption, text
Box Narrow(std::wstring_view caption, std::wstring_view text) {  // the box texts are ASCII
  return {{caption.begin(), caption.end()}, {text.begin(), text.end()}};
}
const Box Closing = Narrow(ClosingCaption, ClosingText);
const Box KeptOutput = Narrow(Warring, CantSave);

// What one run of onerun showed and how it ended.
struct Result {
  int status;  // as waitpid gives it
  std::vector<Box> boxes;
  std::string err;  // what it wrote on stderr

  bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  std::string How() const {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 124) return "hung";  // timeout's own code
    return "ended with " + std::to_string(WEXITSTATUS(status));
  }
  // The closing caption or the refusal's text, or how it ended without one box.
  std::string Shown() const { return boxes.size() != 1 ? How() : Exited(0) ? boxes[0].first : boxes[0].second; }
};

std::string Text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Runs argv with stdout and stderr in files beside the case's folder, never in it.
Result Launch(const std::vector<std::string>& argv, const fs::path& base) {
  const std::string out = base.string() + ".out", err = base.string() + ".err";
  Result r{};
  r.status = Spawn({argv, "", "/dev/null", out, err});
  std::istringstream report(Text(out));
  for (std::string caption, text; std::getline(report, caption, '\0') && std::getline(report, text, '\0');)
    r.boxes.emplace_back(caption, text);
  r.err = Text(err);
  if (r.err.ends_with('\n')) r.err.pop_back();
  fs::remove(out);
  fs::remove(err);
  return r;
}

// The command line's password file, beside the cases' folders and so never one of their files.
fs::path PasswordFile(const fs::path& root) { return root / "password"; }

// A path as strace's log shows it: a byte outside printable ASCII as an octal escape.
std::string Shown(const fs::path& path) {
  std::string shown;
  for (const char c : path.string()) {
    if (c == '"' || c == '\\') shown += '\\';
    if (c >= ' ' && c <= '~') {
      shown += c;
    } else {
      const auto byte = uint8_t(c);
      shown += {'\\', char('0' + (byte >> 6)), char('0' + (byte >> 3 & 7)), char('0' + (byte & 7))};
    }
  }
  return shown;
}

// Whether strace's line names the folder or a file in it.
bool OnFolder(const std::string& line, const fs::path& dir) {
  const std::string d = Shown(dir);
  return line.find(d + '/') != std::string::npos || line.find('"' + d + '"') != std::string::npos ||
         line.find('<' + d + '>') != std::string::npos;
}

// One run of the program in a folder of its own, made as the family says.
struct Case {
  fs::path dir;
  Folder before;

  Case(const fs::path& root, size_t n, const Family& family, const Bytes& doc)
      : dir(root / std::to_string(n)), family(family), password(PasswordFile(root)) {
    fs::create_directories(dir);
    Write(dir / "in.txt", doc);
    if (family.existing && !family.self) Write(dir / "out.txt", Random(3'000, 5));
    if (family.readOnly) fs::permissions(dir / "out.txt", fs::perms::owner_write, fs::perm_options::remove);
    if (family.folder) fs::create_directory(dir / "out");
    stem = dir / (family.self ? "in" : "out");
    output = family.self ? "in.txt" : family.folder ? "out/in.txt" : "out.txt";
    before = Listing(dir);
  }
  ~Case() {
    std::error_code ec;
    Clear(dir, ec);
  }
  // With tool (strace and its options) in front and limit (onerun's own) after, under a timeout
  // against a hang, outside strace so that strace counts only the program's calls. The command
  // line takes no limit.
  Result Run(const std::vector<std::string>& tool, const std::vector<std::string>& limit = {}) const {
    std::vector<std::string> argv = {"timeout", "-k", "10", "60"};
    argv.insert(argv.end(), tool.begin(), tool.end());
    const std::string in = (dir / "in.txt").string();
    if (!family.command) {
      argv.insert(argv.end(), {ONERUN, in, stem.string()});
      argv.insert(argv.end(), limit.begin(), limit.end());
      if (family.plain) argv.push_back("plain");
      return Launch(argv, dir);
    }
    argv.insert(argv.end(), {ONECLI, "--password-file", password.string()});
    if (family.self) argv.push_back("--in-place");
    else if (family.folder) argv.insert(argv.end(), {"-d", (dir / "out").string()});
    else argv.insert(argv.end(), {"-o", (dir / output).string()});
    if (family.existing && !family.self) argv.push_back("--force");
    argv.push_back(in);
    Result r = Launch(argv, dir);
    // Each box's words on a line of their own after the program's name and the document; none
    // where the run finished.
    const std::string said = "velloran-alder-cli: " + in + ": ";
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
      r.boxes.push_back(line.starts_with(said) ? Box{KeptOutput.first, line.substr(said.size())} : Box{"", line});
    if (r.boxes.empty() && r.Exited(0)) r.boxes = {Closing};
    return r;
  }

  Family family;
  fs::path password;
  fs::path stem;
  std::string output;
};

// strace's options that make the program's call fail (inject: how and when), logging that call
// alone with the files behind its descriptors, and nothing else.
std::vector<std::string> Strace(const std::string& call, const std::string& inject, const fs::path& log) {
  const std::string trace = "trace=" + call, fail = "inject=" + call + ":" + inject;
  return {"strace", "-f", "-qq", "-y", "-o", log.string(), "-e", trace, "-e", fail};
}

// What strace's log fails to prove: a failure injected, and only into calls on the case's files.
std::string Unproven(const fs::path& log, const fs::path& dir) {
  size_t injected = 0;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(INJECTED)") == std::string::npos) continue;
    if (!OnFolder(line, dir)) return "strace injected a failure into a call on none of the run's files: " + line;
    ++injected;
  }
  return injected ? "" : "strace logs no failure injected";
}

// The cores this process may run on, which may be fewer than the machine's.
size_t Cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? size_t(CPU_COUNT(&set)) : 1;
}

// Runs work(0) ... work(n - 1) on all cores.
void Parallel(size_t n, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next = 0;
  std::vector<std::thread> threads(std::max<size_t>(2, Cores()));
  for (auto& t : threads)
    t = std::thread([&] {
      for (size_t i; (i = next++) < n;) work(i);
    });
  for (auto& t : threads) t.join();
}

class Sweep : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override {
    // Canonical, as strace names the files behind descriptors.
    root = fs::canonical(fs::temp_directory_path()) /
           ("velloran-sweep-" + std::string(GetParam().name) + "-" + std::to_string(std::random_device{}()));
    doc = Random(DocSize, 31);
    finishes = !GetParam().readOnly;
    if (GetParam().command) {
      fs::create_directories(root);
      Write(PasswordFile(root), {'A', 'B', '3', '@', ' ', 'x', '\n'});  // a blank key and the times key among them
    }
    // A clean run: what it shows and leaves.
    const Case c(root, 0, GetParam(), doc);
    const Result r = c.Run({});
    ASSERT_EQ(r.boxes, std::vector{finishes ? Closing : KeptOutput}) << r.How() << ": " << r.err;
    ASSERT_TRUE(r.Exited(finishes ? 0 : 1)) << r.How() << ": " << r.err;
    after = Listing(c.dir);
  }
  void TearDown() override {
    std::error_code ec;
    Clear(root, ec);
    for (const std::string& v : violations) ADD_FAILURE() << v;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::cout << "[ sweep    ] " << test->test_suite_name() << "." << test->name() << ": " << runs << " runs, "
              << (traced ? std::to_string(proven) + " injections proven, " : "") << violations.size() << " broken\n";
  }

  // The command line's new output is moved there by a rename that never replaces a file.
  bool Keeps() const { return GetParam().command && !GetParam().existing; }
  // The call that moves the new file over the output: one that never replaces, or a plain one.
  const char* MoveCall() const { return Keeps() ? "renameat2" : "renameat"; }

  // What a run of the family must do, in this order: read the input through and, where it
  // finishes, write the new file whole, flush it and move it over the output; where it is
  // refused, look at the output.
  std::vector<Need> Needs(const Case& c) const {
    const std::string in = Shown(c.dir / "in.txt"), out = Shown(c.dir / c.output);
    const std::string temp = Shown((c.dir / c.output).parent_path() / "~va");
    // The new file made, and the move made, in the output's folder held open.
    const std::string inFolder = Shown((c.dir / c.output).parent_path()) + ">, \"";
    const std::string name = Shown((c.dir / c.output).filename());
    const size_t buffers = (DocSize + 4095) / 4096;
    std::vector<Need> needs = {{"openat", {'"' + in + "\", O_RDONLY"}, 1}, {"read", {'<' + in + '>'}, buffers}};
    if (!finishes) {
      needs.push_back({"newfstatat", {'"' + out + '"'}, 1});
      return needs;
    }
    const Need move = {MoveCall(), {inFolder + "~va", inFolder + name + (Keeps() ? "\", RENAME_NOREPLACE)" : "\")")}, 1};
    needs.insert(needs.end(), {{"openat", {inFolder + "~va", "O_CREAT"}, 1},
                               {"write", {'<' + temp}, buffers},
                               {"fsync", {'<' + temp}, 1},
                               move});
    return needs;
  }

  // The file calls of a clean run under strace, in order, each with whether it is on the new
  // file and on the case's files. Fails unless strace traced the whole run: what the sweep injects
  // follows from these.
  void Trace() {
    traced = true;
    const Case c(root, 0, GetParam(), doc);
    const fs::path trace = root / "trace";
    const Result r = c.Run({"strace", "-f", "-qq", "-y", "-o", trace.string(), "-e", "trace=%file,%desc"});
    if (r.boxes != std::vector{finishes ? Closing : KeptOutput} || !r.Exited(finishes ? 0 : 1))
      FAIL() << "strace cannot run the program to trace it: " << r.Shown() << ": " << r.err;
    const std::vector<Need> needs = Needs(c);
    auto need = needs.begin();
    size_t met = 0;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      const size_t start = line.find_first_not_of("0123456789 "), paren = line.find('(', start);
      const std::string name = line.substr(start, paren - start);
      if (name == Start) continue;
      const bool onCase = OnFolder(line, c.dir);
      const bool known = std::ranges::any_of(Calls, [&](const Call& k) { return name == k.name; });
      if (onCase && !known) {
        violations.push_back("a file call the sweep does not know: " + line);
        continue;
      }
      calls.push_back({name, line.find("/~va") != std::string::npos, onCase});
      const auto holds = [&](const std::string& text) { return line.find(text) != std::string::npos; };
      if (need != needs.end() && name == need->call && std::ranges::all_of(need->holds, holds) && ++met == need->least)
        ++need, met = 0;
    }
    fs::remove(trace);
    if (need != needs.end())
      FAIL() << "strace shows " << calls.size() << " file calls of a clean run, but not all that a run must make: "
             << met << " of at least " << need->least << " " << need->call << " holding " << need->holds[0]
             << " after the calls it must make before";
  }

  // The n-th call of its kind, counted from 1 as strace counts.
  size_t Position(size_t i) const {
    return size_t(std::count_if(calls.begin(), calls.begin() + long(i) + 1,
                                [&](const auto& c) { return c.name == calls[i].name; }));
  }

  // What is wrong with a run that was not meant to crash, or "".
  std::string Broken(const Case& c, const Result& r, bool flushFailed = false) const {
    const Folder now = Listing(c.dir);
    if (r.Exited(0)) {
      if (!finishes) return "finished where a clean run is refused:" + Describe(now);
      if (r.boxes != std::vector{Closing}) return "finished without the closing message alone";
      if (flushFailed) return "finished, though the new file may not be on the disk";
      if (now != after) return "finished with" + Describe(now) + " instead of" + Describe(after);
      return "";
    }
    // The command line's look at -d's folder failing: a wrong command line, before anything is written.
    if (GetParam().folder && r.Exited(2)) return now != c.before ? "a wrong command line with" + Describe(now) : "";
    if (!r.Exited(1)) return r.How() + ": " + r.err;
    if (r.boxes.size() != 1 || r.boxes[0].first != KeptOutput.first) return "refused without one Warring box: " + r.err;
    if (now != c.before)
      return "refused (" + r.boxes[0].second + ") with" + Describe(now) + " instead of" + Describe(c.before);
    return "";
  }

  // injected: the run proved that what was injected into it took place.
  void Report(const std::string& what, const std::string& broken, bool injected = false) {
    const std::lock_guard lock(mutex);
    ++runs;
    proven += injected;
    if (!broken.empty()) violations.push_back(what + ": " + broken);
  }

  void EveryCall();

  fs::path root;
  Bytes doc;
  bool finishes = false;
  Folder after;               // the clean run's folder
  std::vector<Traced> calls;  // the clean run's
  std::mutex mutex;
  std::vector<std::string> violations;
  size_t runs = 0, proven = 0;
  bool traced = false;  // the test injects into the calls of the traced clean run
};

void Sweep::EveryCall() {
  ASSERT_NO_FATAL_FAILURE(Trace());
  struct Injection {
    std::string call, error, when;
    bool flushFailed;  // on the new file
  };
  std::vector<Injection> injections;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (!calls[i].onCase) continue;
    const std::string& name = calls[i].name;
    const Call& call = *std::ranges::find_if(Calls, [&](const Call& k) { return name == k.name; });
    for (bool on : {false, true}) {
      // Failing from here on, the command line's writes would silence its refusal on stderr.
      if (on && GetParam().command && name == "write") continue;
      // A failed flush of the new file leaves its bytes on the disk unknown: then it may not be moved.
      bool flushFailed = false;
      for (size_t j = i; j < (on ? calls.size() : i + 1); ++j)
        flushFailed |= name == "fsync" && calls[j] == Traced{name, true, true};
      for (const char* error : call.errors)
        injections.push_back({name, error, std::to_string(Position(i)) + (on ? "+" : ""), flushFailed});
    }
  }
  // Nothing but a flush between the last write of the new file and its move can put its bytes on
  // the disk before it replaces anything, and no failure shows that it is missing.
  const auto move = std::ranges::find(calls, Traced{MoveCall(), true, true});
  const auto written = std::find(calls.rbegin(), calls.rend(), Traced{"write", true, true}).base();
  if (finishes && std::find(written, move, Traced{"fsync", true, true}) == move)
    violations.push_back("the new file is moved without a flush after its last write");

  Parallel(injections.size(), [&](size_t i) {
    const Injection& in = injections[i];
    const Case c(root, i + 1, GetParam(), doc);
    const fs::path log = c.dir.string() + ".log";
    const Result r = c.Run(Strace(in.call, "error=" + in.error + ":when=" + in.when, log));
    const std::string unproven = Unproven(log, c.dir);
    fs::remove(log);
    Report(in.call + " #" + in.when + " " + in.error,
           unproven.empty() ? Broken(c, r, in.flushFailed) : unproven + "; the run's outcome: " + r.Shown(),
           unproven.empty());
  });
}

// Killed at each file system call, a run leaves the old output or the whole new one, the input
// whole, at most one new file of its own beside them, and a folder in which the next run works.
class Crash : public Sweep {
 protected:
  void KillEach();
  std::string Survived(const Case& c) const;
};

// The call strace's log shows last before the kill: the one the kill was injected into.
std::string Killed(const fs::path& log) {
  std::ifstream lines(log);
  std::string last;
  for (std::string line; std::getline(lines, line) && line.find("+++ killed by SIGKILL") == std::string::npos;)
    last = line;
  return last;
}

// A kill proves itself by the run's end, and by strace's log showing it in a call on the case's files.
void Crash::KillEach() {
  ASSERT_NO_FATAL_FAILURE(Trace());
  Parallel(calls.size(), [&](size_t i) {
    if (!calls[i].onCase) return;
    const std::string name = calls[i].name;
    const Case c(root, i + 1, GetParam(), doc);
    const fs::path log = c.dir.string() + ".log";
    const Result r = c.Run(Strace(name, "signal=KILL:when=" + std::to_string(Position(i)), log));
    const std::string what = "killed at " + name + " #" + std::to_string(Position(i));
    const bool killed = WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL, onCase = OnFolder(Killed(log), c.dir);
    fs::remove(log);
    Report(what,
           !killed   ? "not killed but " + r.How()
           : !onCase ? "killed in a call on none of the run's files"
                     : Survived(c),
           killed && onCase);
  });
}

// What is wrong with the folder of a run that was killed, and with the next run in it, or "".
std::string Crash::Survived(const Case& c) const {
  Folder now = Listing(c.dir);
  std::string broken;
  int temps = 0;
  for (const auto& [file, e] : now) {
    auto holds = [&](const Folder& f) { return f.contains(file) && f.at(file) == e; };
    if (IsTemp(file))
      ++temps;
    else if (!holds(c.before) && !holds(after))
      broken += " " + file + " holds neither its old nor its new bytes;";
  }
  if (temps > 1) broken += " " + std::to_string(temps) + " new files;";
  for (const auto& [file, e] : c.before)
    if (!now.contains(file)) return broken + " " + file + " is gone";
  // The next run, on whatever the input is now: the encoding is its own inverse.
  Folder expected = now;
  expected[c.output] = after.at(c.output);
  if (now["in.txt"].bytes != doc) expected[c.output].bytes = doc;
  const Result next = c.Run({});
  // Without --force, an output that the killed run has left whole is kept.
  if (Keeps() && now.contains(c.output)) {
    if (!next.Exited(1) || Listing(c.dir) != now) return broken + " the next run replaced the output or " + next.How();
    return broken;
  }
  if (!next.Exited(0)) return broken + " the next run " + next.How();
  if (Listing(c.dir) != expected) return broken + " the next run left" + Describe(Listing(c.dir));
  return broken;
}

const Family families[] = {
    {"NewOutput", false, false, false},
    {"ExistingOutput", true, false, false},
    {"OutputIsInput", true, true, false},
    {"ReadOnlyOutput", true, false, true},
};
auto Name = [](const auto& info) { return std::string(info.param.name); };
// f with one of its flags set: a family of another sweep made of one of these.
constexpr Family With(Family f, bool Family::*flag) {
  f.*flag = true;
  return f;
}

}  // namespace
