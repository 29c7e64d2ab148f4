// Documents on disk, by their wide-character paths. The output is written to a new file beside it
// and only moved over the output path once complete, so a failed write never harms an existing file.
#pragma once
#include <cstdint>
#include <cstdio>

#include "bytestream.h"  // ReadByte and WriteByte: the target's own (encoder/CMakeLists.txt)

constexpr int TempLen = 280;  // an output path, a short name beside it and the long form's prefix

// A file as the look at it saw it, before a run: its device and inode (on Windows its volume's serial
// and its file index), whether anything was there, and its permission bits. After such a look the
// document's opens and the replacement of the output take that very file alone, and the new file is
// made in the folder seen: a name swapped meanwhile (for a link, say) is refused, never followed.
// Without a look (the dialog's runs) a name is taken as it stands.
struct Seen {
  bool looked, there;
  uint64_t volume, index;
  uint32_t mode;
};
extern Seen docSeen, outSeen, folderSeen;
// Which of them was no longer there as seen, when an open or a move failed for it.
enum class Swap { None, Document, Output, Folder };
extern Swap swapped;
// The document as bytes held in memory (standard input), read in place of any file while set.
extern const unsigned char* docHeld;
extern uint32_t heldLen;
extern bool outStandard;  // the output is standard output: written there, with no new file and no move
// A replaced file's set-user-ID or set-group-ID bit: never given to the new file's other contents.
extern bool dropped;
// What failed in the system, for the command line's messages (the dialog's boxes say neither): the
// step, and with it the file (Open and Read the document, Make and Write the new file in the output's
// folder, Replace and Move the output), and the system's code (errno; on Windows GetLastError's).
// Each call below that fails notes it, and so does the run when a stream's read or write fails.
enum class Failure { None, Open, Read, Make, Write, Replace, Move };
extern Failure failure;
extern unsigned long failureCode;
void Failed(Failure step);  // notes the step with the code of the system's last call

FILE* OpenDoc(const wchar_t* path);  // "rb"; nullptr if it cannot be opened
// False when a folder, or a read-only, hidden or system file, has that name: Windows would not
// replace it; false too when the name's state cannot be read, unless it names nothing at all.
bool Replaceable(const wchar_t* path);
// The new output file's name, in outPath's own folder: "~va", the eight hex digits of id, ".tmp"; in
// the long form (\\?\) where a plain path would be too long for Windows.
void TempName(const wchar_t* outPath, uint32_t id, wchar_t* tmpPath);
uint32_t TempId();  // differs from process to process and from call to call
// "wb", a new file named from id on (the next ids when a name is taken) in outPath's folder. Until it
// is closed, nobody else can hold it without sharing its removal.
FILE* CreateTemp(const wchar_t* outPath, uint32_t id, wchar_t* tmpPath);
bool Commit(FILE* f);                                  // flushes f to the disk itself
// Replaces to, if it exists, with from (to lies in the folder CreateTemp was given), which f has open
// (the new file), on the disk itself. Done also when the move is reported failed but to is f's file
// all the same; Untold when it is reported failed and to cannot be looked at either: to may be f's
// file or as it was.
enum class Moved { Done, Not, Untold };
Moved MoveOver(FILE* f, const wchar_t* from, const wchar_t* to);
// Set, MoveOver never replaces: it fails where to exists, even one made meanwhile. from may then stay
// a second name of to until f is closed: RemoveClosedTemp(from) after that. Not set, the new file
// first gets the replaced file's rights: its owner and group (where the program may), its extended
// attributes and ACLs, and its mode less the permissions that the document seen lacks.
extern bool neverReplace;
// Only a new file of the program's own, which others can hold only sharing its removal: it goes at
// once, or once the last program that has it open closes it.
void RemoveTemp(const wchar_t* path);
// Once the last of the program's streams on it is closed: removes it again while its name is still
// there other than as a removal that waits for another program to let go. Natively remove() has
// taken the name at once or said that it could not. Then lets go of the output's folder.
void RemoveClosedTemp(const wchar_t* path);
