#include "password/heslo.h"

#include <algorithm>

int32_t hesloPoc;
int32_t heslotxt[MaxHeslo];
HesloRec HesloS[MaxHeslo];
int32_t pocitadlo[KeyCount + 1];

Ctl listHeslo;
Ctl henc;
Ctl hres;
Ctl hKey[64];

wchar_t strHeslo[MaxHeslo + 1];
wchar_t bufHeslo[40];

namespace {

void Keypad(bool on) {
  for (const Key& k : Keys) ShellEnable(KeyCtl(k), on);
  ShellEnable(hres, on);
}

}  // namespace

int32_t Krat(int32_t code) { return ++pocitadlo[code]; }

void NapisHeslo(int32_t n) {
  std::fill_n(strHeslo, std::clamp(n, 0, MaxHeslo), L'*');
  ShellText(listHeslo, strHeslo);
}

void PrazdneHes() {
  std::fill_n(strHeslo, MaxHeslo, L' ');
  strHeslo[MaxHeslo] = 0;
  ShellText(listHeslo, strHeslo);
}

void Heslo(int32_t code) {
  if (hesloPoc == MaxHeslo) return;
  const int32_t n = ++hesloPoc;
  NapisHeslo(n);
  heslotxt[n - 1] = code;
  HesloS[n - 1] = {code, Krat(code)};
  if (n >= 5) ShellEnable(henc, true);
}

// Volatile stores: the compiler may drop plain ones to memory that it sees nothing read again.
void Wipe(void* p, size_t bytes) {
  for (auto* b = static_cast<volatile unsigned char*>(p); bytes--;) *b++ = 0;
}

void ZeroHeslo() {
  Wipe(HesloS, sizeof HesloS);
  Wipe(heslotxt, sizeof heslotxt);
  Wipe(pocitadlo, sizeof pocitadlo);
  *static_cast<volatile int32_t*>(&hesloPoc) = 0;
}

// The codes too, though nothing reads them once cleared: no password stays in memory.
void ResetHeslo() {
  PrazdneHes();
  ZeroHeslo();
}

void Skry() { Keypad(false); }
void Ukaz() { Keypad(true); }
