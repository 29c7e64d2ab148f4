// The command line: the dialog's run on many documents, the password given as the keys' labels.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/console.h"
#include "encoder/docfile.h"
#include "encoder/encoder.h"
#include "password/heslo.h"
#include "resources/ids.h"

namespace {

constexpr wchar_t Name[] = L"velloran-alder-cli";
constexpr size_t MaxPath = PathLen - 1;  // as the dialog's path fields take them
constexpr int MinKeys = 5;
constexpr wchar_t Input[] = L"-";  // standard input as the document, standard output as the output

// Exit statuses. The help's text unwritten is a failure of its own kind but no wrong command line.
constexpr int Written = 0, SomeRefused = 1, Unwritten = 1, Usage = 2, Untold = 3;  // a stop: stopped

const wchar_t* boxText;  // the one box a refused run shows

constexpr wchar_t Help[] =
    L"Usage: velloran-alder-cli [options] [--] DOCUMENT...\n"
    L"Encodes each DOCUMENT with a password of 5 to 20 keys of Velloran-Alder's keypad. The same\n"
    L"password on an encoded document gives the document back.\n"
    L"\n"
    L"Where the output goes, exactly one of:\n"
    L"  -o OUTPUT             the one DOCUMENT's output, at exactly this path; - is standard\n"
    L"                        output (never a terminal)\n"
    L"  -d FOLDER             each output in FOLDER, an existing folder, under its document's name\n"
    L"  --in-place            each document replaced by its encoding\n"
    L"Documents and outputs are regular files; on Linux a symbolic link stands for its target.\n"
    L"The DOCUMENT - is standard input, read into memory (with -o OUTPUT only).\n"
    L"Options:\n"
    L"  --password-file FILE  the password is the first line of FILE (UTF-8, up to 4096 bytes);\n"
    L"                        - is standard input.\n"
    L"                        Without it the password is asked twice on the terminal, not shown.\n"
    L"  --force               replace an existing output; without it such a document is refused\n"
    L"  -v                    name each document written\n"
    L"  -h, --help            this text\n"
    L"  --version             the program's name and build, its commit and its licence\n"
    L"Each option is given once. A value may be joined to its option: -oOUTPUT, -dFOLDER,\n"
    L"--password-file=FILE. After --, every argument is a DOCUMENT; - is still standard\n"
    L"input, and a file named - is ./-.\n"
    L"\n"
    L"The password is the keys' labels: A to Z, 0 to 9, @ \u00a3 $ = < > + - x / % ! ? ( ), a blank\n"
    L"for the key without label, and lower-case x for the times key. Nothing is trimmed.\n"
    L"\n"
    L"A refused document is told on standard error: its name, the dialog's words for the refusal,\n"
    L"then the file that failed and the system's reason, where there are such. Control characters\n"
    L"and marks of direction in names are shown as \\xHH or \\uHHHH.\n"
    L"\n"
    L"Exit status: 0 every document written; 1 a document refused (the others are written), or\n"
    L"this text unwritten; 2 a wrong command line or password (nothing written); 3 a document\n"
    L"whose output can't be told: its move was reported failed and the output can't be looked at,\n"
    L"so that it is either its encoding or as it was; 130 stopped by Ctrl-C, 143 by SIGTERM,\n"
    L"129 by SIGHUP (on Windows 130 for every stop), before the next document.\n"
    L"\n"
    L"Example:\n"
    L"  velloran-alder-cli -d encoded --password-file pass.txt report.txt notes.txt\n";

constexpr wchar_t Version[] = L"velloran-alder-cli " VELLORAN_BUILD "\n"
                             L"commit " VELLORAN_COMMIT "\n"
                             L"MIT License, Copyright (c) 2026 the Velloran-Alder developers\n";

struct UsageError {
  std::wstring what;
};
struct Stop {};  // a stop came while the password or standard input was read: stopped holds its status

// Every message and -v line: whatever names it holds are Shown.
void Say(const std::wstring& line) { Err(std::wstring(Name) + L": " + Shown(line) + L"\n"); }

// Whatever held the password: each is zeroed on every way out of the program (Forgotten).
std::string passLine;       // the bytes of its line, read from its file
std::wstring passText[2];   // its text, and as typed again
std::vector<int32_t> passCodes;

// The password's text as key codes, or the usage error that names what is wrong with it.
void Codes(const std::wstring& text) {
  Forget(passCodes);
  passCodes.reserve(text.size());  // never moved: no copy is left behind
  for (const wchar_t c : text) {
    const int32_t code = LabelCode(c);
    if (!code)
      throw UsageError{L"character " + std::to_wstring(passCodes.size() + 1) + L" of the password is no key"};
    passCodes.push_back(code);
  }
  if (passCodes.size() < size_t(MinKeys)) throw UsageError{L"the password is too short: it takes 5 to 20 keys"};
  if (passCodes.size() > size_t(MaxHeslo)) throw UsageError{L"the password is too long: it takes 5 to 20 keys"};
}

// The first line of a password file: without a byte-order mark and without its line end.
void FileLine(const std::wstring& path) {
  switch (ReadLine(path, passLine)) {
    case Got::Line:
      break;
    case Got::Unreadable:
      throw UsageError{L"can't read the password file " + path};
    case Got::TooLong:
      throw UsageError{L"the first line of the password file " + path + L" is longer than " +
                       std::to_wstring(LineMax) + L" bytes"};
    case Got::Stopped:
      throw Stop{};
  }
  std::string_view text = passLine;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.ends_with('\r')) text.remove_suffix(1);
  passText[0] = FromUtf8(text);
  Codes(passText[0]);
}

void AskPassword() {
  for (const auto& [prompt, i] : {std::pair{L"Password: ", 0}, std::pair{L"Again: ", 1}}) {
    switch (AskTerminal(prompt, passText[i])) {
      case Asked::Typed:
        break;
      case Asked::NoTerminal:
        throw UsageError{L"there is no terminal to ask the password on: give --password-file"};
      case Asked::Stopped:
        throw Stop{};
    }
    if (i == 0) Codes(passText[0]);  // a wrong one is told before it is asked again
  }
  if (passText[0] != passText[1]) throw UsageError{L"the two passwords differ"};
}

// On every way out, the batch done or not.
struct Forgotten {
  ~Forgotten() {
    Forget(passLine);
    for (std::wstring& t : passText) Forget(t);
    Forget(passCodes);
    ZeroHeslo();
  }
};

// The password as the keypad takes it, anew for each run: the pass changes the state it reads.
void Type() {
  ResetHeslo();
  for (const int32_t code : passCodes) Heslo(code);
}

struct Options {
  std::wstring output, folder, passwordFile;
  bool inPlace = false, force = false, verbose = false;
  bool help = false, version = false;  // the text is all there is to do: the rest is not looked at
  std::vector<std::wstring> documents;
};

// Each option by its letter (-o OUT, -oOUT, -vo OUT) or its long name (--password-file FILE,
// --password-file=FILE), its value or its flag.
struct Switch {
  wchar_t letter;
  const wchar_t* full;
  std::wstring Options::*value;
  bool Options::*flag;
  std::wstring Name() const { return full ? L"--" + std::wstring(full) : std::wstring{L'-', letter}; }
};
constexpr Switch Switches[] = {
    {L'o', nullptr, &Options::output, nullptr},
    {L'd', nullptr, &Options::folder, nullptr},
    {0, L"in-place", nullptr, &Options::inPlace},
    {0, L"password-file", &Options::passwordFile, nullptr},
    {0, L"force", nullptr, &Options::force},
    {L'v', nullptr, nullptr, &Options::verbose},
    {L'h', L"help", nullptr, &Options::help},
    {0, L"version", nullptr, &Options::version},
};
static_assert(std::ranges::all_of(Switches, [](const Switch& s) { return (s.letter || s.full) && !s.value != !s.flag; }),
              "each option has a name, and a value or a flag");

Options Parse(const std::vector<std::wstring>& args) {
  Options o;
  std::set<std::wstring> given;
  bool documentsOnly = false;
  // The option, with its value when it takes one: joined (from `joined`), else the next argument.
  // True when it is --help or --version, which end the parse.
  auto take = [&](const Switch& s, size_t& i, const std::wstring* joined) {
    const std::wstring name = s.Name();
    if (!given.insert(name).second) throw UsageError{name + L" is given twice"};
    if (s.flag) {
      if (joined) throw UsageError{name + L" takes no value"};
      o.*s.flag = true;
      return s.flag == &Options::help || s.flag == &Options::version;
    }
    if (!joined && i + 1 == args.size()) throw UsageError{name + L" needs a value"};
    const std::wstring& v = joined ? *joined : args[++i];
    if (v.empty()) throw UsageError{name + L" needs a value, not an empty one"};
    o.*s.value = v;
    return false;
  };
  auto unknown = [](const std::wstring& name) { return UsageError{L"unknown option " + name}; };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (documentsOnly || a == L"-" || !a.starts_with(L"-")) {
      for (std::wstring& d : Expand(a)) o.documents.push_back(std::move(d));
      continue;
    }
    if (a == L"--") {
      documentsOnly = true;
      continue;
    }
    if (a.starts_with(L"--")) {
      const size_t eq = a.find(L'=');
      const std::wstring name = a.substr(2, eq - 2), joined = eq == a.npos ? L"" : a.substr(eq + 1);
      const Switch* s = std::ranges::find_if(Switches, [&](const Switch& s) { return s.full && name == s.full; });
      if (s == std::end(Switches)) throw unknown(a.substr(0, eq));
      if (take(*s, i, eq == a.npos ? nullptr : &joined)) return o;
      continue;
    }
    // Letters together, the first that takes a value taking the rest of the argument.
    for (size_t k = 1; k < a.size(); ++k) {
      const Switch* s = std::ranges::find_if(Switches, [&](const Switch& s) { return s.letter == a[k]; });
      if (s == std::end(Switches)) throw unknown(std::wstring{L'-', a[k]});
      const std::wstring rest = a.substr(k + 1);
      const bool valued = s->value && !rest.empty();
      if (take(*s, i, valued ? &rest : nullptr)) return o;
      if (s->value) break;
    }
  }
  if (given.contains(L"-o") + given.contains(L"-d") + o.inPlace != 1)
    throw UsageError{L"give exactly one of -o OUTPUT, -d FOLDER and --in-place"};
  if (o.documents.empty()) throw UsageError{L"no document given"};
  if (!o.output.empty() && o.documents.size() > 1)
    throw UsageError{L"-o takes one document; -d FOLDER writes several"};
  if (!o.folder.empty() && !IsFolder(o.folder)) throw UsageError{L"there is no folder " + o.folder};
  if (std::ranges::count(o.documents, Input) && (o.inPlace || !o.folder.empty()))
    throw UsageError{L"standard input (-) as the document takes -o OUTPUT"};
  if (std::ranges::count(o.documents, Input) && o.passwordFile == Input)
    throw UsageError{L"standard input (-) can't be both the document and the password file"};
  if (o.output == Input && OutTerminal())
    throw UsageError{L"standard output is a terminal: -o - writes the encoding's bytes to a file or a pipe"};
  return o;
}

std::wstring OutputOf(const Options& o, const std::wstring& document) {
  if (o.inPlace) return document;
  if (!o.output.empty()) return o.output;
  const bool joined = IsSep(o.folder.back());
  return o.folder + (joined ? L"" : std::wstring(1, Sep)) + document.substr(NameAt(document));
}

// Before anything is written: a file that is two documents would be encoded twice, which gives it
// back; one that is two outputs, or a document and another one's output, would lose a document.
void OneFileEach(const Options& o) {
  struct Seen {
    size_t n;     // the document
    bool output;  // as its output
  };
  std::map<std::wstring, Seen> seen;
  for (size_t n = 0; n < o.documents.size(); ++n) {
    const std::wstring& d = o.documents[n];
    const std::wstring doc = Identity(d), out = o.inPlace ? doc : Identity(OutputOf(o, d));
    for (const auto& [key, output] : {std::pair{doc, false}, std::pair{out, true}}) {
      const auto [at, fresh] = seen.try_emplace(key, Seen{n, output});
      if (fresh || at->second.n == n) continue;
      const std::wstring& e = o.documents[at->second.n];
      if (!output && !at->second.output) throw UsageError{e + L" and " + d + L" are one file"};
      if (output && at->second.output) throw UsageError{e + L" and " + d + L" would be written to the same output"};
      const auto [writer, written] = output ? std::pair{d, e} : std::pair{e, d};
      throw UsageError{L"the output of " + writer + L" would replace the document " + written};
    }
  }
}

// One line, drawn anew for each document, and cleared before any other message.
class Progress {
 public:
  explicit Progress(bool on) : on_(on) {}
  void Show(size_t n, size_t count, const std::wstring& document) {
    if (!on_) return;
    std::wstring text = std::to_wstring(n) + L" of " + std::to_wstring(count) + L": " + Shown(document);
    constexpr size_t Width = 79;  // one line of the narrowest terminal
    if (text.size() > Width) text.replace(0, text.size() - (Width - 3), L"...");
    Clear();
    Err(L"\r" + text);
    shown_ = text.size();
  }
  void Clear() {
    if (shown_) Err(L"\r" + std::wstring(shown_, L' ') + L"\r");
    shown_ = 0;
  }

 private:
  bool on_;
  size_t shown_ = 0;
};

std::string input;  // standard input as the document

// Standard input, held for the run's two readings; why it cannot be, or nullptr.
const wchar_t* Held() {
  switch (ReadInput(input, MaxPoc + 1)) {  // longer is too big, however long
    case Got::Stopped:
      throw Stop{};
    case Got::Line:
      docHeld = reinterpret_cast<const unsigned char*>(input.data());
      heldLen = uint32_t(input.size());
      return nullptr;
    default:
      return L"Can't read standard input";
  }
}

// Why a document is refused before its run, or nullptr. from and to become the files that the run
// reads and writes: a link's target for a link. What is looked at here is what the run takes.
const wchar_t* Refusal(const Options& o, const std::wstring& document, std::wstring& from, std::wstring& to) {
  Seen in{};
  docSeen = {};
  Kind kind = Kind::Regular;
  if (document != Input) kind = KindOf(document, from, docSeen, in);
  else if (const wchar_t* why = Held()) return why;
  else from = Input;
  outStandard = o.output == Input;
  to = Input;
  const Kind out = o.inPlace ? kind : outStandard ? Kind::Missing : KindOf(OutputOf(o, document), to, outSeen, folderSeen);
  if (o.inPlace) {
    to = from;
    outSeen = docSeen;
    folderSeen = in;
  }
  if (kind == Kind::Pipe) return L"The document is a pipe by another name: - reads standard input";
  if (kind == Kind::Other) return L"The document is no regular file";
  if (out == Kind::Pipe) return L"The output is a pipe by another name: -o - writes to standard output";
  if (out == Kind::Other) return L"The output is no regular file: it is never replaced";
  if (out == Kind::Dangling) return L"The output is a link to nothing";
  if (from.size() > MaxPath || to.size() > MaxPath) return L"The path is too long: the program takes 255 characters";
  if (out == Kind::Regular && !o.inPlace && !o.force) return L"The output exists: --force replaces it";
  return nullptr;
}

// After the dialog's words for a refused run, what failed in the system, if anything: the file that
// failed (the document read, the output or its folder) and the system's reason.
std::wstring Failing(const std::wstring& from, const std::wstring& to) {
  // Each failed step's words around the file it names: the document, the output's folder or the output.
  enum Named { Document, Folder, Output };
  constexpr struct {
    Named named;
    const wchar_t *before, *after;
  } Told[] = {{Document, L"", L""},  // nothing failed
              {Document, L"can't open ", L""},
              {Document, L"can't read ", L""},
              {Folder, L"can't make a new file in ", L""},
              {Folder, L"can't write the new file in ", L""},
              {Output, L"", L" can't be replaced"},
              {Output, L"can't move the new file to ", L""}};
  static_assert(std::size(Told) == size_t(Failure::Move) + 1);
  // The words say what changed where a file was swapped; the system's reason is beside the point.
  if (failure == Failure::None || swapped != Swap::None) return L"";
  const size_t name = NameAt(to);
  const std::wstring folder = name ? to.substr(0, name) : L".";
  const auto& t = Told[size_t(failure)];
  const std::wstring& file = t.named == Document ? from : t.named == Folder ? folder : to;
  return L": " + (t.before + file + t.after) + L": " + Reason(failureCode);
}

int Batch(const Options& o) {
  saveExact = true;
  Progress progress(ErrTerminal());
  bool refused = false, untold = false;
  for (size_t n = 0; n < o.documents.size() && !stopped; ++n) {
    const std::wstring& document = o.documents[n];
    progress.Show(n + 1, o.documents.size(), document);
    std::wstring from, to, told;
    const wchar_t* why = Refusal(o, document, from, to);
    if (!why) {
      wcscpy(bufOpen, from.c_str());
      wcscpy(bufSave, to.c_str());
      neverReplace = !o.inPlace && !o.force;  // and so nothing made meanwhile is replaced either
      Type();
      failure = Failure::None;
      static int owner;  // the closing message's owner, which no window here is
      const Outcome outcome = RunEncoding(&owner);
      if (outcome == Outcome::Refused) told = boxText + Failing(document, OutputOf(o, document));
      if (outcome == Outcome::Untold) {
        told = L"can't tell whether " + OutputOf(o, document) + L" is its encoding or as it was: the move was " +
               L"reported failed (" + Reason(failureCode) + L"), and the output can't be looked at";
        untold = true;
      }
      if (outcome != Outcome::Finished) why = told.c_str();
    }
    if (why) {
      progress.Clear();
      Say(document + L": " + why);
      refused = true;
    } else if (dropped || o.verbose) {
      progress.Clear();
      if (dropped) Say(OutputOf(o, document) + L": its set-user-ID and set-group-ID bits are not kept for new contents");
      if (o.verbose) Say(L"wrote " + OutputOf(o, document));
    }
  }
  progress.Clear();
  Stopping();
  if (stopped) return stopped;
  return untold ? Untold : refused ? SomeRefused : Written;
}

}  // namespace

void ShellBox(Ctl, const wchar_t* text, const wchar_t*) { boxText = text; }

size_t NameAt(std::wstring_view path) {
  size_t at = path.size();
  while (at > 0 && !IsSep(path[at - 1])) --at;
  return at;
}

int CliMain(const std::vector<std::wstring>& args) {
  CatchStop();
  const Forgotten forgotten;
  try {
    const Options o = Parse(args);
    if (o.help) return Out(Help) ? Written : Unwritten;
    if (o.version) return Out(Version) ? Written : Unwritten;
    OneFileEach(o);
    if (o.passwordFile.empty()) AskPassword();
    else FileLine(o.passwordFile);
    return Batch(o);
  } catch (const UsageError& e) {
    Say(e.what);
    Err(L"Try '" + std::wstring(Name) + L" --help'.\n");
    return Usage;
  } catch (const Stop&) {
    return int(stopped);
  }
}
