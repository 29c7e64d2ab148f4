// The document encoder: reads a document into bit cells, inverts the cells the password selects
// and writes the result. No windowing here: it reports through the shell's message box.
#pragma once
#include <cstdint>
#include <cstdio>

#include "shell/shell.h"

constexpr int PathLen = 256;  // wide characters, terminator included
constexpr uint32_t MinPoc = 4;
constexpr uint32_t MaxPoc = 2'800'000;

extern wchar_t bufOpen[PathLen];  // the input document
extern wchar_t bufSave[PathLen];  // the output stem; a run extends it to the output path
extern uint32_t POC;              // the input's byte count, and the output's
extern int32_t randCislo;         // size class 0..4
extern uint32_t* pBuf;            // one 32-bit cell per bit of the document: '0' or '1'
extern uint32_t pocet;            // the next cell that expansion writes or compaction reads
extern bool saveExact;            // bufSave is the whole output path: the run appends nothing to it
extern FILE* fr;
extern FILE* fw;

// Untold: refused as the move of the output was reported failed, with an output that cannot be
// looked at, so that it may be the new file or as it was; its box says so.
enum class Outcome { Refused, Finished, Untold };

// Run: everything the Run button does. owner is the main dialog, owner of the closing message.
Outcome RunEncoding(Ctl owner);
// The size class of a document of poc bytes: 0, and one more for each of 130, 300, 4,300 and
// 1,800,300 that poc exceeds.
int32_t SizeClass(uint32_t poc);

// The steps of a run. Each shows its own box when it cannot do its work and then tells the run to
// stop: Pole by NoDocument, the others by false.
constexpr uint32_t NoDocument = 0xFFFFFFFF;  // never a count: counting stops past MaxPoc
uint32_t Pole();               // the count pass: bytes of bufOpen, up to MaxPoc + 1
bool TextBinary();             // expansion of bufOpen into pBuf
void PrintBinToPoint(int v);   // eight cells for the byte v from pocet on, most significant first
bool BinaryText();             // extends bufSave to the output path and writes the cells there
