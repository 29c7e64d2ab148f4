// The command line: the dialog's run on many documents, the password given as the keys' labels.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <map>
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

// Exit statuses.
constexpr int Written = 0, SomeRefused = 1, Usage = 2, Unsure = 3, Interrupted = 130;

const wchar_t* boxText;  // the one box a refused run shows

constexpr wchar_t Help[] =
    L"Usage: velloran-alder-cli [options] [--] DOCUMENT...\n"
    L"Encodes each DOCUMENT with a password of 5 to 20 keys of Velloran-Alder's keypad. The same\n"
    L"password on an encoded document gives the document back.\n"
    L"\n"
    L"Where the output goes, exactly one of:\n"
    L"  -o OUTPUT             the one DOCUMENT's output, at exactly this path\n"
    L"  -d FOLDER             each output in FOLDER, an existing folder, under its document's name\n"
    L"  --in-place            each document replaced by its encoding\n"
    L"Options:\n"
    L"  --password-file FILE  the password is the first line of FILE (UTF-8); - is standard input.\n"
    L"                        Without it the password is asked twice on the terminal, not shown.\n"
    L"  --force               replace an existing output; without it such a document is refused\n"
    L"  -v                    name each document written\n"
    L"  --help                this text\n"
    L"  --version             the program's name and build\n"
    L"\n"
    L"The password is the keys' labels: A to Z, 0 to 9, @ \u00a3 $ = < > + - x / % ! ? ( ), a blank\n"
    L"for the key without label, and lower-case x for the times key. Nothing is trimmed.\n"
    L"\n"
    L"Exit status: 0 every document written; 1 a document refused (the others are written);\n"
    L"2 a wrong command line or password (nothing written); 3 a document whose output can't be\n"
    L"told: its move was reported failed and the output can't be looked at, so that it is either\n"
    L"its encoding or as it was; 130 stopped by Ctrl-C before the next document.\n"
    L"\n"
    L"Example:\n"
    L"  velloran-alder-cli -d encoded --password-file pass.txt report.txt notes.txt\n";

struct UsageError {
  std::wstring what;
};

void Say(const std::wstring& line) { Err(std::wstring(Name) + L": " + line + L"\n"); }

// The password as key codes, or the usage error that names what is wrong with it.
std::vector<int32_t> Codes(const std::wstring& typed) {
  std::vector<int32_t> codes;
  for (const wchar_t c : typed) {
    const int32_t code = LabelCode(c);
    if (!code)
      throw UsageError{L"character " + std::to_wstring(codes.size() + 1) + L" of the password is no key"};
    codes.push_back(code);
  }
  if (codes.size() < size_t(MinKeys)) throw UsageError{L"the password is too short: it takes 5 to 20 keys"};
  if (codes.size() > size_t(MaxHeslo)) throw UsageError{L"the password is too long: it takes 5 to 20 keys"};
  return codes;
}

// The first line of a password file: without a byte-order mark and without its line end.
std::wstring FileLine(const std::wstring& path) {
  std::string bytes;
  if (!ReadAll(path, bytes)) throw UsageError{L"can't read the password file " + path};
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  bytes.erase(std::min(bytes.find('\n'), bytes.size()));
  if (bytes.ends_with('\r')) bytes.pop_back();
  return FromUtf8(bytes);
}

std::vector<int32_t> AskPassword() {
  std::wstring first, again;
  for (auto [prompt, typed] : {std::pair{L"Password: ", &first}, std::pair{L"Again: ", &again}}) {
    switch (AskTerminal(prompt, *typed)) {
      case Asked::Typed:
        break;
      case Asked::NoTerminal:
        throw UsageError{L"there is no terminal to ask the password on: give --password-file"};
      case Asked::Stopped:
        throw Interrupted;
    }
    if (typed == &first) Codes(first);  // a wrong one is told before it is asked again
  }
  if (first != again) throw UsageError{L"the two passwords differ"};
  return Codes(first);
}

// The password as the keypad takes it, anew for each run: the pass changes the state it reads.
void Type(const std::vector<int32_t>& codes) {
  ResetHeslo();
  for (const int32_t code : codes) Heslo(code);
}

std::wstring BaseName(const std::wstring& path) {
  size_t from = path.size();
  while (from > 0 && !IsSep(path[from - 1])) --from;
  return path.substr(from);
}

struct Options {
  std::wstring output, folder, passwordFile;
  bool inPlace = false, force = false, verbose = false, passwordGiven = false;
  std::vector<std::wstring> documents;
};

Options Parse(const std::vector<std::wstring>& args) {
  Options o;
  bool outputGiven = false, folderGiven = false, documentsOnly = false;
  auto value = [&](size_t& i) -> const std::wstring& {
    if (i + 1 == args.size()) throw UsageError{args[i] + L" needs a value"};
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (documentsOnly || a == L"-" || !a.starts_with(L"-")) {
      if (a == L"-")
        throw UsageError{L"a document can't come from standard input (-): each document is read twice"};
      for (std::wstring& d : Expand(a)) o.documents.push_back(std::move(d));
    } else if (a == L"--") {
      documentsOnly = true;
    } else if (a == L"-o") {
      o.output = value(i);
      outputGiven = true;
    } else if (a == L"-d") {
      o.folder = value(i);
      folderGiven = true;
    } else if (a == L"--in-place") {
      o.inPlace = true;
    } else if (a == L"--password-file") {
      o.passwordFile = value(i);
      o.passwordGiven = true;
    } else if (a == L"--force") {
      o.force = true;
    } else if (a == L"-v") {
      o.verbose = true;
    } else {
      throw UsageError{L"unknown option " + a};
    }
  }
  if (outputGiven + folderGiven + o.inPlace != 1)
    throw UsageError{L"give exactly one of -o OUTPUT, -d FOLDER and --in-place"};
  if (o.documents.empty()) throw UsageError{L"no document given"};
  if (outputGiven && o.documents.size() > 1)
    throw UsageError{L"-o takes one document; -d FOLDER writes several"};
  if (folderGiven && !IsFolder(o.folder)) throw UsageError{L"there is no folder " + o.folder};
  return o;
}

std::wstring OutputOf(const Options& o, const std::wstring& document) {
  if (o.inPlace) return document;
  if (!o.output.empty()) return o.output;
  const bool joined = IsSep(o.folder.back());
  return o.folder + (joined ? L"" : std::wstring(1, Sep)) + BaseName(document);
}

// Two documents that would be written to one file would lose the first one's output.
void OneOutputEach(const Options& o) {
  std::map<std::wstring, const std::wstring*> seen;
  for (const std::wstring& d : o.documents) {
    const auto [at, fresh] = seen.try_emplace(FullKey(OutputOf(o, d)), &d);
    if (!fresh) throw UsageError{*at->second + L" and " + d + L" would be written to the same output"};
  }
}

// One line, drawn anew for each document, and cleared before any other message.
class Progress {
 public:
  explicit Progress(bool on) : on_(on) {}
  void Show(size_t n, size_t count, const std::wstring& document) {
    if (!on_) return;
    std::wstring line = std::to_wstring(n) + L" of " + std::to_wstring(count) + L": " + document;
    constexpr size_t Width = 79;  // one line of the narrowest terminal
    if (line.size() > Width) line = L"..." + line.substr(line.size() - (Width - 3));
    Clear();
    Err(L"\r" + line);
    shown_ = line.size();
  }
  void Clear() {
    if (shown_) Err(L"\r" + std::wstring(shown_, L' ') + L"\r");
    shown_ = 0;
  }

 private:
  bool on_;
  size_t shown_ = 0;
};

int Batch(const Options& o, const std::vector<int32_t>& codes) {
  saveExact = true;
  Progress progress(ErrTerminal());
  bool refused = false, unsure = false;
  for (size_t n = 0; n < o.documents.size() && !stopped; ++n) {
    const std::wstring& document = o.documents[n];
    const std::wstring output = OutputOf(o, document);
    progress.Show(n + 1, o.documents.size(), document);
    const wchar_t* why = nullptr;
    if (document.size() > MaxPath || output.size() > MaxPath) {
      why = L"The path is too long: the program takes 255 characters";
    } else if (!o.inPlace && !o.force && Exists(output)) {
      why = L"The output exists: --force replaces it";
    } else {
      wcscpy(bufOpen, document.c_str());
      wcscpy(bufSave, output.c_str());
      moveKeeps = !o.inPlace && !o.force;  // and so nothing made meanwhile is replaced either
      Type(codes);
      static int owner;  // the closing message's owner, which no window here is
      const Outcome done = RunEncoding(&owner);
      if (done == Outcome::Refused) why = boxText;
      static std::wstring untold;
      if (done == Outcome::Untold) {
        untold = L"can't tell whether " + output + L" is its encoding or as it was: the move was reported "
                 L"failed, and the output can't be looked at";
        why = untold.c_str();
        unsure = true;
      }
    }
    if (why) {
      progress.Clear();
      Say(document + L": " + why);
      refused = true;
    } else if (o.verbose) {
      progress.Clear();
      Say(L"wrote " + output);
    }
  }
  progress.Clear();
  Stopping();
  ResetHeslo();
  if (stopped) return Interrupted;
  return unsure ? Unsure : refused ? SomeRefused : Written;
}

}  // namespace

void ShellText(Ctl, const wchar_t*) {}
void ShellEnable(Ctl, bool) {}
void ShellBox(Ctl, const wchar_t* text, const wchar_t*) { boxText = text; }

int CliMain(const std::vector<std::wstring>& args) {
  if (std::ranges::find(args, L"--help") != args.end()) {
    Out(Help);
    return Written;
  }
  if (std::ranges::find(args, L"--version") != args.end()) {
    Out(L"Velloran-Alder (" VELLORAN_BUILD ")\n");
    return Written;
  }
  CatchStop();
  try {
    const Options o = Parse(args);
    OneOutputEach(o);
    const std::vector<int32_t> codes = o.passwordGiven ? Codes(FileLine(o.passwordFile)) : AskPassword();
    return Batch(o, codes);
  } catch (const UsageError& e) {
    Say(e.what);
    Err(L"Try '" + std::wstring(Name) + L" --help'.\n");
    return Usage;
  } catch (int status) {
    return status;
  }
}
