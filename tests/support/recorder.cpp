/*
 * Stands in for the shell by appending each call to shellCalls in the order made. Nothing here
 * empties that list, so entries pile up until a test clears it.
 */
#include "tests/support/recorder.h"

#include <gtest/gtest.h>

std::vector<ShellCall> shellCalls;
std::function<void()> insideBox;

void ShellText(Ctl control, const wchar_t* text) {
  shellCalls.push_back({ShellCall::Text, control, false, text, {}});
}

void ShellEnable(Ctl control, bool on) { shellCalls.push_back({ShellCall::Enable, control, on, {}, {}}); }

void ShellBox(Ctl owner, const wchar_t* text, const wchar_t* caption) {
  shellCalls.push_back({ShellCall::Box, owner, false, text, caption});
  // The box is already recorded when the hook runs. The hook is taken out first, so a box that it
  // causes does not start it again.
  if (insideBox) std::exchange(insideBox, nullptr)();
}

void PrintTo(const ShellCall& call, std::ostream* out) {
  using testing::PrintToString;
  switch (call.kind) {
    case ShellCall::Text:
      *out << "text " << call.control << " " << PrintToString(call.text);
      break;
    case ShellCall::Enable:
      *out << (call.on ? "enable " : "disable ") << call.control;
      break;
    case ShellCall::Box:
      *out << "box " << PrintToString(call.caption) << " " << PrintToString(call.text) << " owner " << call.control;
      break;
  }
}

std::vector<ShellCall> Boxes() {
  std::vector<ShellCall> boxes;
  for (const ShellCall& c : shellCalls)
    if (c.kind == ShellCall::Box) boxes.push_back(c);
  return boxes;
}
