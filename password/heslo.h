// The password as typed on the keypad: key codes in memory only, never shown or stored.
#pragma once
#include <cstddef>
#include <cstdint>

#include "shell/shell.h"

struct HesloRec {
  int32_t code;
  int32_t occ;  // occurrence number: 1 for a key's first entry in the password, 2 for its second...
};

constexpr int32_t MaxHeslo = 20;
constexpr int32_t KeyCount = 52;

extern int32_t hesloPoc;             // characters entered, 0..MaxHeslo
extern int32_t heslotxt[MaxHeslo];   // key code by position; 0: no character
extern HesloRec HesloS[MaxHeslo];
extern int32_t pocitadlo[KeyCount + 1];  // entries of each key code; counter 0 belongs to no key

// The keypad in keypad order, row by row: the key's control identifier, the key code it types and
// its label, which the dialog's key shows and the command line takes (' ' for the key without label).
// The codes choose the flip entries, so they are part of the document format and never change.
struct Key {
  int id;
  int32_t code;
  wchar_t label;
};
inline constexpr Key Keys[KeyCount] = {
    {4011, 1, L'A'}, {4012, 2, L'B'}, {4013, 3, L'C'}, {4014, 4, L'D'}, {4015, 5, L'E'},
    {4016, 6, L'F'}, {4017, 7, L'G'}, {4018, 8, L'H'}, {4019, 9, L'I'}, {4020, 10, L'J'},
    {4021, 11, L'K'}, {4022, 12, L'L'}, {4023, 13, L'M'},  // A..M
    {4024, 14, L'N'}, {4025, 15, L'O'}, {4026, 16, L'P'}, {4027, 17, L'Q'}, {4028, 18, L'R'},
    {4029, 19, L'S'}, {4030, 20, L'T'}, {4031, 21, L'U'}, {4032, 22, L'V'}, {4033, 23, L'W'},
    {4034, 24, L'X'}, {4035, 25, L'Y'}, {4036, 26, L'Z'},  // N..Z
    {4038, 27, L'1'}, {4039, 28, L'2'}, {4040, 29, L'3'}, {4041, 30, L'4'}, {4042, 31, L'5'},
    {4043, 32, L'6'}, {4044, 33, L'7'}, {4045, 34, L'8'}, {4046, 35, L'9'}, {4047, 36, L'0'},
    {4048, 37, L'@'}, {4049, 38, L'\u00a3'}, {4050, 39, L'$'},  // 1..0 @ £ $
    {4051, 40, L' '}, {4052, 41, L'='}, {4053, 42, L'<'}, {4054, 43, L'>'}, {4055, 44, L'+'},
    {4056, 45, L'-'}, {4057, 46, L'x'}, {4058, 47, L'/'}, {4059, 48, L'%'}, {4060, 49, L'!'},
    {4061, 50, L'?'}, {4062, 51, L'('}, {4063, 52, L')'},  // blank = < > + - x / % ! ? ( )
};

// The code a keypad control types, or 0 when the identifier is not a key.
constexpr int32_t KeyCode(int id) {
  for (const Key& k : Keys)
    if (k.id == id) return k.code;
  return 0;
}

// The code of the key with this label, or 0 when no key has it.
constexpr int32_t LabelCode(wchar_t label) {
  for (const Key& k : Keys)
    if (k.label == label) return k.code;
  return 0;
}

static_assert([] {
  for (const Key& a : Keys)
    if (LabelCode(a.label) != a.code) return false;
  return true;
}(), "every label belongs to one key alone");

// Controls the entry reaches through the shell; the Windows layer fills them in.
extern Ctl listHeslo;  // the password display
extern Ctl henc;       // Run
extern Ctl hres;       // Reset password
extern Ctl hKey[64];   // the keys, by the last two digits of their identifier: hKey[11]..hKey[63]
inline Ctl& KeyCtl(const Key& k) { return hKey[k.id % 100]; }

extern wchar_t strHeslo[MaxHeslo + 1];  // the display while typing: n asterisks, then blanks
extern wchar_t bufHeslo[40];            // the idle pattern, once a file dialog was cancelled

void Heslo(int32_t code);  // one key press
int32_t Krat(int32_t code);
void NapisHeslo(int32_t n);
void PrazdneHes();
void ResetHeslo();
void Skry();  // keys and Reset password off
void Ukaz();  // keys and Reset password on
void ZeroHeslo();  // all of the password state to 0, by stores the compiler keeps
// Zeroes, by stores that the compiler keeps: what held a password is zeroed before it is let go.
void Wipe(void* p, size_t bytes);
