// The page's side of the module: the shell's three operations as messages to the page's script,
// and the commands the page's buttons give, as the main dialog gives them.
#include <cstdint>
#include <cstdlib>

#include "encoder/encoder.h"
#include "encoder/lanes.h"
#include "password/heslo.h"
#include "resources/ids.h"
#include "web/memory.h"

#define EXPORT(name) extern "C" __attribute__((export_name(#name)))
#define IMPORT(name) extern "C" __attribute__((import_module("page"), import_name(#name)))

IMPORT(text) void PageText(int control, const wchar_t* text);
IMPORT(enable) void PageEnable(int control, bool on);
IMPORT(box) void PageBox(const wchar_t* text, const wchar_t* caption);

unsigned char* docBytes;
uint32_t docLen;
unsigned char* outBytes;
bool outDone;

namespace {

// A control is its identifier in the dialog.
Ctl Control(int id) { return reinterpret_cast<Ctl>(intptr_t(id)); }
int Id(Ctl control) { return int(reinterpret_cast<intptr_t>(control)); }

int page;  // the closing message's owner: the page, which shows its own line instead
bool keypadOn;

void Reset() {
  ResetHeslo();
  ShellEnable(henc, false);
}

}  // namespace

void ShellText(Ctl control, const wchar_t* text) { PageText(Id(control), text); }
void ShellEnable(Ctl control, bool on) { PageEnable(Id(control), on); }

// The closing message ends the dialog and says that the program will exit; the page goes on.
void ShellBox(Ctl owner, const wchar_t* text, const wchar_t* caption) {
  if (!owner) PageBox(text, caption);
}

// False when memory is too short even for the documents.
EXPORT(Start) bool Start() {
  docBytes = static_cast<unsigned char*>(std::malloc(DocMax));
  outBytes = static_cast<unsigned char*>(std::malloc(MaxPoc + 1));
  if (!docBytes || !outBytes) return false;
  // The memory for the cells of the largest run, grown and touched once now, not by the run that
  // first needs it; freed, it stays the module's, for the cells of every run. A memory too small
  // for it refuses that run as it would have anyway.
  constexpr size_t Cells = size_t(MaxPoc) * 32, Page = 4096;
  if (auto* cells = static_cast<volatile unsigned char*>(std::malloc(Cells))) {
    for (size_t i = 0; i < Cells; i += Page) cells[i] = 0;
    std::free(const_cast<unsigned char*>(cells));
  }
  henc = Control(IDC_RUN);
  hres = Control(IDC_RESET);
  listHeslo = Control(IDC_PASSWORD);
  for (const Key& k : Keys) KeyCtl(k) = Control(k.id);
  saveExact = true;  // the output name is taken as it stands: a download's name
  ZeroHeslo();
  return true;
}

// The longest document worth handing over: a longer one is refused as this one is.
EXPORT(DocLimit) uint32_t DocLimit() { return DocMax; }
EXPORT(DocBytes) unsigned char* DocBytes() { return docBytes; }
EXPORT(OutBytes) unsigned char* OutBytes() { return outBytes; }
EXPORT(OutLen) uint32_t OutLen() { return POC; }
EXPORT(OpenName) wchar_t* OpenName() { return bufOpen; }
// Where the widest kind of the loops of expansion and compaction is kept: the tests lower it to run
// each kind; the page never does.
EXPORT(WidestLoops) int* WidestLoops() { return &widestLoops; }
EXPORT(SaveName) wchar_t* SaveName() { return bufSave; }
EXPORT(NameLen) int NameLen() { return PathLen - 1; }

// A document is open: there is no Save as, so the keypad opens with the first document, as Save as
// opens it in the dialog; a further document keeps the password, as Open does.
EXPORT(Opened) void Opened() {
  if (keypadOn) return;
  keypadOn = true;
  Ukaz();
  ResetHeslo();
  ShellEnable(listHeslo, true);
}

EXPORT(PressKey) void PressKey(int id) {
  if (const int32_t code = KeyCode(id)) Heslo(code);
}

EXPORT(ResetPassword) void ResetPassword() { Reset(); }

// A run on the length bytes at DocBytes. True when the output is complete. A finished run leaves no
// password behind and Run off, so that the next Run cannot write a plain copy.
EXPORT(Run) bool Run(uint32_t length) {
  docLen = length;
  if (RunEncoding(&page) != Outcome::Finished) return false;
  Reset();
  return outDone;
}
