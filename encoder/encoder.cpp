#include "encoder/encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <iterator>

#include "encoder/cells.h"
#include "encoder/docfile.h"
#include "encoder/kodovac.h"
#include "encoder/lanes.h"
#include "password/heslo.h"

wchar_t bufOpen[PathLen];
wchar_t bufSave[PathLen];
uint32_t POC;
int32_t randCislo;
uint32_t* pBuf;
uint32_t pocet;
bool saveExact;
FILE* fr;
FILE* fw;

namespace {

constexpr uint32_t SizeSteps[] = {130, 300, 4'300, 1'800'300};
constexpr wchar_t Warring[] = L"Warring";
constexpr wchar_t CantRead[] = L"Can't read file";  // a read error is never the document's end
constexpr wchar_t CantSave[] = L"Can't open file-save";
// The move was reported failed and its output cannot be looked at: it may be the new file or as it was.
constexpr wchar_t UntoldText[] = L"Can't tell if file-save is done";
// A name that no longer leads to the file or folder that was looked at before the run.
constexpr const wchar_t* Changed[] = {nullptr, L"The document changed since it was checked",
                                      L"The output changed since it was checked",
                                      L"The output's folder changed since it was checked"};
static_assert(std::size(Changed) == size_t(Swap::Folder) + 1);

// text, or the words for what was swapped where that is why the file could not be opened or moved.
const wchar_t* Why(const wchar_t* text) { return swapped == Swap::None ? text : Changed[int(swapped)]; }

bool busy;                 // a run is under way: another one must not start
bool untold;               // the refused run cannot tell whether its output is now its new file
size_t stemLen;            // bufSave's length as Save as left it
wchar_t tmpSave[TempLen];  // the new output file until it is complete; empty when there is none

// Ends the run as refused: gives back everything it holds before the box, so that a Run pressed
// from inside the box (it has no owner) finds the program idle and as it was before this run.
void Refuse(const wchar_t* text, const wchar_t* caption) {
  // Removed while still held, when others can have it open only sharing its removal.
  if (tmpSave[0]) RemoveTemp(tmpSave);
  for (FILE** f : {&fr, &fw})
    if (*f) {
      fclose(*f);
      *f = nullptr;
    }
  if (tmpSave[0]) RemoveClosedTemp(tmpSave);
  tmpSave[0] = 0;
  std::free(pBuf);
  pBuf = nullptr;
  bufSave[stemLen] = 0;
  busy = false;
  ShellBox(nullptr, text, caption);
}

}  // namespace

int32_t SizeClass(uint32_t poc) {
  int32_t r = 0;
  for (uint32_t step : SizeSteps) r += poc > step;
  return r;
}

uint32_t Pole() {
  fr = OpenDoc(bufOpen);
  if (!fr) {
    Refuse(Why(L"Can't open file 1"), Warring);
    return NoDocument;
  }
  uint32_t n = 0;
  while (n <= MaxPoc && ReadByte(fr) != EOF) ++n;
  if (ferror(fr)) {
    Failed(Failure::Read);
    Refuse(CantRead, Warring);
    return NoDocument;
  }
  fclose(fr);
  fr = nullptr;
  return n;
}

// The eight cells of every byte value, made once: expansion copies them instead of testing bits.
constexpr auto ByteCells = [] {
  std::array<std::array<uint32_t, 8>, 256> cells{};
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k) cells[size_t(v)][size_t(k)] = '0' + ((v >> (7 - k)) & 1);
  return cells;
}();

void PrintBinToPoint(int v) {
  std::memcpy(pBuf + pocet, ByteCells[size_t(v)].data(), sizeof ByteCells[0]);
  pocet += 8;
}

void ExpandPlain(uint32_t end) {
  int c = 0;
  while (pocet < end && (c = ReadByte(fr)) != EOF) PrintBinToPoint(c);
}

void CompactPlain() {
  // Local copies: the stream's byte stores could otherwise alias them and force reloads.
  FILE* const out = fw;
  const uint32_t* c = pBuf + pocet;
  for (uint32_t i = 0; i < POC; ++i, c += 8) {
    uint32_t v = 0;  // the lowest bit of each of eight cells, weights 128 down to 1
    for (int k = 0; k < 8; ++k) v |= (c[k] & 1) << (7 - k);
    WriteByte(int(v), out);
  }
  pocet += 8 * POC;
}

int widestLoops = LoopKinds - 1;

static const Loops& Widest() {
  int k = widestLoops;
  while (!loopKinds[k].has()) --k;
  return loopKinds[k];
}

void Expand(uint32_t end) { Widest().expand(end); }
void Compact() { Widest().compact(); }

bool TextBinary() {
  fr = OpenDoc(bufOpen);
  if (!fr) {
    Refuse(Why(L"Can't open file-reading"), Warring);
    return false;
  }
  pocet = 0;
  const uint32_t end = 8 * POC;
  Expand(end);
  const bool longer = pocet == end && ReadByte(fr) != EOF;  // or that read failed: seen next
  if (ferror(fr)) {
    Failed(Failure::Read);
    Refuse(CantRead, Warring);
    return false;
  }
  if (pocet < end || longer) {
    Refuse(L"The document changed while it was read", Warring);
    return false;
  }
  fclose(fr);
  fr = nullptr;
  return true;
}

bool BinaryText() {
  pocet = 0;
  const wchar_t* dot = wcsrchr(bufOpen, L'.');
  const wchar_t* tail = saveExact ? L"" : dot ? dot : L"(2)";
  if (wcslen(bufSave) + wcslen(tail) >= size_t(PathLen)) {
    Refuse(L"The output path is too long", Warring);
    return false;
  }
  wcscat(bufSave, tail);

  // A file that Windows would not replace is refused before anything is written.
  swapped = Swap::None;
  fw = Replaceable(bufSave) ? CreateTemp(bufSave, TempId(), tmpSave) : nullptr;
  if (!fw) {
    Refuse(Why(CantSave), Warring);
    return false;
  }
  Compact();
  // On the disk before it replaces anything: the output may be the input itself. Held until moved,
  // so that nobody else can keep it from moving.
  if (ferror(fw) || !Commit(fw)) {
    Failed(Failure::Write);
    Refuse(L"Can't write file-save", Warring);
    return false;
  }
  if (const Moved m = MoveOver(fw, tmpSave, bufSave); m != Moved::Done) {
    untold = m == Moved::Untold;
    Refuse(untold ? UntoldText : Why(CantSave), Warring);
    return false;
  }
  fclose(fw);  // nothing is left to write: all of it is on the disk
  fw = nullptr;
  RemoveClosedTemp(tmpSave);  // the new file's first name, where the move made it a second one
  tmpSave[0] = 0;
  return true;
}

Outcome RunEncoding(Ctl owner) {
  if (busy) return Outcome::Refused;
  busy = true;
  untold = false;
  stemLen = wcslen(bufSave);

  POC = Pole();
  if (POC == NoDocument) return Outcome::Refused;
  if (POC < MinPoc) {
    Refuse(L"Small file.Please open bigger file", L"Small file");
    return Outcome::Refused;
  }
  if (POC > MaxPoc) {
    Refuse(L"Big file.Please open smaller file or upgrade program", L"Big file");
    return Outcome::Refused;
  }
  randCislo = SizeClass(POC);

  pBuf = NewCells(POC);
  if (!pBuf) {
    Refuse(L"Memory is full", Warring);
    return Outcome::Refused;
  }
  if (!TextBinary()) return Outcome::Refused;
  Kodovac();
  if (!BinaryText()) return untold ? Outcome::Untold : Outcome::Refused;
  std::free(pBuf);
  pBuf = nullptr;
  ZeroHeslo();  // the password has done its work

  ShellBox(owner,
           L"\t\tThis is 'Velloran-Alder' \n It is important that you use the same Velloran for "
           L"encoding and decoding the same document, otherwise you actually encode the document "
           L"one more time (see online Tutorial).Please save the original of the document on a "
           L"safe place.\n \t\tThank you for using Velloran.\n\t\t    Program will exit",
           L" Closing......");
  busy = false;
  return Outcome::Finished;
}
