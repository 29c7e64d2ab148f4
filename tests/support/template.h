// The main dialog's template as it must be built into the program: what the resource test reads
// from the .exe and what the end-to-end test finds on the screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/keypad.h"
#include "tests/support/texts.h"

// Styles of the main dialog's controls.
inline constexpr uint32_t PushOn = 0x50010000, PushOff = 0x58010000;
inline constexpr uint32_t FramedOn = 0x5082000C, FramedOff = 0x5882000C, PlainOff = 0x58020000;

struct Place {
  int x, y, cx, cy;  // dialog units
};

struct TemplateControl {
  int id;
  bool button;  // else a static
  std::wstring text;
  Place place;
  uint32_t style;
};

// Every control in creation order, which is also the tab order.
inline std::vector<TemplateControl> MainControls() {
  std::vector<TemplateControl> all = {
      {4002, true, L"Help", {200, 0, 32, 14}, PushOn},
      {4003, true, L"About", {232, 0, 32, 14}, PushOn},
      {4005, true, L"Open", {4, 20, 40, 14}, PushOn},
      {4006, true, L"Save as", {4, 36, 40, 14}, PushOff},
  };
  for (size_t n = 0; n < PadKeys.size(); ++n) {
    const PadKey& k = PadKeys[n];
    const int row = int(n) / 13, col = int(n) % 13;
    all.push_back({k.id, true, k.label == L' ' ? L"" : std::wstring(1, k.label), {4 + 20 * col, 64 + 16 * row, 20, 14},
                   PushOff});
  }
  all.insert(all.end(), {
                            {4008, true, L"Run", {104, 140, 56, 24}, PushOff},
                            {4037, true, L"Reset password", {208, 48, 56, 16}, PushOff},
                            {4004, false, std::wstring(StartInLabel), {48, 20, 216, 12}, FramedOn},
                            {4007, false, std::wstring(StartOutLabel), {48, 36, 216, 12}, FramedOff},
                            {4010, false, std::wstring(IdlePattern), {88, 52, 96, 8}, PlainOff},
                            {4001, false, std::wstring(TopLabelText), {80, 4, 88, 8}, PlainOff},
                        });
  return all;
}
