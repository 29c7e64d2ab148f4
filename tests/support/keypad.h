// The keypad as a user sees it, and the key code each key types. The codes choose the flip entries,
// so they are part of the document format: fixed here, apart from the program, for every layer's tests.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct PadKey {
  wchar_t label;  // ' ' for the key without label
  int id;         // its control in the main dialog
  int32_t code;
};

// The labels row by row, left to right, and the control of each row's first key.
inline constexpr std::wstring_view PadRows[4] = {L"ABCDEFGHIJKLM", L"NOPQRSTUVWXYZ", L"1234567890@\u00a3$",
                                                 L" =<>+-x/%!?()"};
inline constexpr int PadRowFirst[4] = {4011, 4024, 4038, 4051};

// All 52 keys in keypad order; a key's code is its place in that order, from 1.
inline constexpr std::array<PadKey, 52> PadKeys = [] {
  std::array<PadKey, 52> keys{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 13; ++col)
      keys[13 * row + col] = {PadRows[row][col], PadRowFirst[row] + col, 13 * row + col + 1};
  return keys;
}();

// The key of a label; throws for a label that no key has.
inline const PadKey& PadKeyOf(wchar_t label) {
  for (const PadKey& k : PadKeys)
    if (k.label == label) return k;
  throw std::invalid_argument("no key has the label of character " + std::to_string(unsigned(label)));
}

// The codes that typing these labels gives.
inline std::vector<int32_t> CodesOf(std::wstring_view labels) {
  std::vector<int32_t> codes;
  for (wchar_t label : labels) codes.push_back(PadKeyOf(label).code);
  return codes;
}
