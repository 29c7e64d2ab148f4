// A shell for tests: keeps every call so a test can assert the exact texts, states and boxes.
#pragma once
#include <functional>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "shell/shell.h"

struct ShellCall {
  enum Kind { Text, Enable, Box } kind;
  Ctl control;  // the control, or the owner of a box
  bool on;
  std::wstring text;
  std::wstring caption;
  bool operator==(const ShellCall&) const = default;
};
void PrintTo(const ShellCall& call, std::ostream* out);  // a failed comparison shows the texts, not bytes

extern std::vector<ShellCall> shellCalls;
extern std::function<void()> insideBox;  // what the user does while a box is shown

std::vector<ShellCall> Boxes();  // the boxes among shellCalls
