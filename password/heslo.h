// The password as typed on the keypad: key codes in memory only, never shown or stored.
#pragma once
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

// The keypad in keypad order, row by row: the key's control identifier and the key code it types.
// The codes choose the flip entries, so they are part of the document format and never change.
struct Key {
  int id;
  int32_t code;
};
inline constexpr Key Keys[KeyCount] = {
    {4011, 1},  {4012, 2},  {4013, 3},  {4014, 4},  {4015, 5},  {4016, 6},  {4017, 7},
    {4018, 8},  {4019, 9},  {4020, 10}, {4021, 11}, {4022, 12}, {4023, 13},  // A..M
    {4024, 14}, {4025, 15}, {4026, 16}, {4027, 17}, {4028, 18}, {4029, 19}, {4030, 20},
    {4031, 21}, {4032, 22}, {4033, 23}, {4034, 24}, {4035, 25}, {4036, 26},  // N..Z
    {4038, 27}, {4039, 28}, {4040, 29}, {4041, 30}, {4042, 31}, {4043, 32}, {4044, 33},
    {4045, 34}, {4046, 35}, {4047, 36}, {4048, 37}, {4049, 38}, {4050, 39},  // 1..0 @ £ $
    {4051, 40}, {4052, 41}, {4053, 42}, {4054, 43}, {4055, 44}, {4056, 45}, {4057, 46},
    {4058, 47}, {4059, 48}, {4060, 49}, {4061, 50}, {4062, 51}, {4063, 52},  // blank = < > + - x / % ! ? ( )
};

// The code a keypad control types, or 0 when the identifier is not a key.
constexpr int32_t KeyCode(int id) {
  for (const Key& k : Keys)
    if (k.id == id) return k.code;
  return 0;
}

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
