#include "tests/support/strace.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "tests/support/driver.h"

namespace e2e {
namespace {

// The calls that the tables name, each with every form in which a process may make it: a wineserver
// makes one call in one form as a 32-bit program and in another as a 64-bit one (Debian's wine64 brings
// wineserver64, which serves 32-bit prefixes too: its newfstatat is wineserver32's statx), and glibc's
// versions differ. strace counts each form apart, and a process keeps to one.
constexpr std::pair<std::string_view, std::string_view> Forms[] = {
    {"stat", "statx,newfstatat,fstatat64,stat64,lstat64,stat,lstat"},
    {"readlink", "readlink,readlinkat"},
    {"rename", "rename,renameat,renameat2"},
    {"unlink", "unlink,unlinkat"},
    {"link", "link,linkat"},
};

// The names in a list of strace's, parted by commas.
std::vector<std::string_view> Listed(std::string_view list) {
  std::vector<std::string_view> names;
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(',', at), list.size());
    names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// The call that a form of it makes, by the name the tables give it; a call they do not name, as it is.
std::string_view CallOf(std::string_view form) {
  for (const auto& [call, forms] : Forms)
    if (std::ranges::count(Listed(forms), form)) return call;
  return form;
}

// A set of calls for strace's trace= or inject=, by the tables' names, with every form of each.
std::string EveryForm(std::string_view calls) {
  std::string set;
  for (const std::string_view call : Listed(calls)) {
    const auto named = std::ranges::find(Forms, call, &std::pair<std::string_view, std::string_view>::first);
    if (!set.empty()) set += ',';
    set += named == std::end(Forms) ? call : named->second;
  }
  return set;
}

}  // namespace

void Inject(const std::string& status, const std::string& tracee, const std::vector<std::string>& options) {
  std::wstring command = L"\"" + Win(VELLORAN_INJECT) + L"\"";
  std::vector<std::string> args = {status, tracee};
  args.insert(args.end(), options.begin(), options.end());
  for (const std::string& arg : args)
    command += L" \"" + std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring() + L"\"";
  std::filesystem::remove(Win(status));
  const std::wstring inject = Win(VELLORAN_INJECT);
  Start(command, {.app = inject.c_str()});  // Wine gives no handle to a Unix program: the status file tells
  Until([&] { return std::filesystem::exists(Win(status)); }, "strace to attach to the " + tracee);
  const Bytes said = Read(Win(status));
  if (std::string(said.begin(), said.end()) != (tracee == "stop" ? "stopped\n" : "attached\n"))
    throw std::runtime_error(std::string(said.begin(), said.end()));
}

std::string Calls(const std::string& status) {
  if (!std::filesystem::exists(Win(status + ".log"))) {
    const Bytes why = Read(Win(status + ".err"));
    std::string message = "strace left no log: ";
    message.append(why.begin(), why.end());
    throw std::runtime_error(message);
  }
  const Bytes log = Read(Win(status + ".log"));
  std::istringstream lines(std::string(log.begin(), log.end()));
  static const std::regex call(R"(^(\w+)\(.*)");
  std::string calls, line;
  for (std::smatch m; std::getline(lines, line);) {
    if (!std::regex_match(line, m, call)) continue;
    if (!calls.empty()) calls += ' ';
    calls += CallOf(std::string_view(&*m[1].first, m[1].length()));
    if (line.find("(INJECTED)") != line.npos) calls += '!';
  }
  return calls;
}

std::vector<std::string> Options(const char* text, const std::wstring& input, const std::wstring& output,
                                 const std::wstring& folder) {
  std::vector<std::string> options;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    for (const auto& [name, path] :
         {std::pair<std::string_view, std::wstring>{"{in}", input}, {"{out}", output}, {"{folder}", folder}})
      if (const size_t at = word.find(name); at != word.npos) word.replace(at, name.size(), Unix(path));
    for (const std::string_view key : {"trace=", "inject="})
      if (word.starts_with(key)) {
        const size_t end = std::min(word.find(':'), word.size());
        word.replace(key.size(), end - key.size(), EveryForm(std::string_view(word).substr(key.size(), end - key.size())));
      }
    options.push_back(word);
  }
  return options;
}

}  // namespace e2e
