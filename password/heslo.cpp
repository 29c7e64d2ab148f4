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

void ZeroHeslo() {
  std::fill_n(HesloS, MaxHeslo, HesloRec{});
  std::fill_n(heslotxt, MaxHeslo, 0);
  std::fill_n(pocitadlo, KeyCount + 1, 0);
}

// Unlike ZeroHeslo this leaves the records' code fields alone: nothing reads them.
void ResetHeslo() {
  PrazdneHes();
  hesloPoc = 0;
  for (int32_t pos = 0; pos < MaxHeslo; ++pos) {
    heslotxt[pos] = 0;
    HesloS[pos].occ = 0;
  }
  std::fill_n(pocitadlo, KeyCount + 1, 0);
}

void Skry() { Keypad(false); }
void Ukaz() { Keypad(true); }
