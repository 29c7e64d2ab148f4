// The program's own texts, as a user sees them, blanks and tabs included: what the tests expect.
#pragma once
#include <string_view>

// The main dialog as it opens.
inline constexpr std::wstring_view StartInLabel = L" To start press the 'Open ' buton";
// Differs from OpenPrompt only in the blank at the end, so a test can tell an untouched label from
// one that a cancelled Open has rewritten.
inline constexpr std::wstring_view StartOutLabel = L" Choose where you want to save the new document";
inline constexpr std::wstring_view TopLabelText = L"  www.velloran.example";

// What a cancelled file dialog leaves.
inline constexpr std::wstring_view OpenPrompt = L" To start press the 'Open ' buton ";
// Opening a document leaves the output label alone: after a cancelled Open it still shows this
// text, and straight after the start it still shows StartOutLabel, which lacks the quotes and the
// full stop.
inline constexpr std::wstring_view SavePrompt = L" Choose where you want to save the 'new' document.";
// Expected in the display whenever no output is chosen, which is also when the keypad is disabled.
inline constexpr std::wstring_view IdlePattern = L"* * * * * * * * * * * * * * * * * * * *";
// Compared as a whole, so the number of blanks counts: an empty string would not match. Choosing
// an output brings it back even after keys were typed.
inline constexpr std::wstring_view Blanks = L"                    ";  // the password display, nothing typed

inline constexpr std::wstring_view ClosingCaption = L" Closing......";
// The pieces join with nothing between them, so a blank at a seam has to stand inside a literal.
// Lines break with a bare \n here, unlike the \r\n of the Help and About texts.
inline constexpr std::wstring_view ClosingText =
    L"\t\tThis is 'Velloran-Alder' \n It is important that you use the same Velloran for encoding and decoding "
    L"the same document, otherwise you actually encode the document one more time (see online Tutorial).Please "
    L"save the original of the document on a safe place.\n \t\tThank you for using Velloran.\n\t\t    Program will "
    L"exit";
inline constexpr std::wstring_view SmallCaption = L"Small file";
inline constexpr std::wstring_view SmallText = L"Small file.Please open bigger file";
inline constexpr std::wstring_view BigCaption = L"Big file";
inline constexpr std::wstring_view BigText = L"Big file.Please open smaller file or upgrade program";
// The caption by which tests wait for a refusal, whether a disk fault or a path that is too long
// caused it.
inline constexpr std::wstring_view Warring = L"Warring";
// Expected when the existing output cannot be examined and when the finished file cannot be moved
// over it; the old output then stays.
inline constexpr std::wstring_view CantSave = L"Can't open file-save";
// Expected whichever of the two passes over the input fails, the count or the expansion.
inline constexpr std::wstring_view CantRead = L"Can't read file";
// Expected for a failed flush to disk as well as for a failed write, even if the writes after it
// succeed.
inline constexpr std::wstring_view CantWrite = L"Can't write file-save";
// The move was reported failed, and the output cannot be looked at.
inline constexpr std::wstring_view UntoldText = L"Can't tell if file-save is done";

// Tests find the open window by this title, so it must match exactly.
inline constexpr std::wstring_view HelpTitle = L"Velloran-Help";
// Compared whole with the text of the control. The quotation marks are written as escapes, so they
// do not depend on the encoding in which the source is read.
inline constexpr std::wstring_view HelpText =
    L"                This is Velloran-Alder\r\n"
    L"Velloran is a collection of stand alone programs like Velloran-Rowan, Velloran-Alder etc. Each Velloran can "
    L"be used for encoding a document individually or you can mix them together.\r\n"
    L"The real advantage is when you encode the document with two-word password and with two different Velloran "
    L"programs. The aim is better remembered passwords. \r\n"
    L"*** For decoding you have to know which program of Vellorans was used and in which order, otherwise you will "
    L"not get a correct result.  ***********\r\n"
    L"Pick two of Velloran set, for example Velloran-Rowan and Velloran-Alder.\r\n"
    L"Run Velloran-Rowan, enter a password \u2018CLOUD\u2019 and encode the document.\r\n"
    L"Then run Velloran-Alder, enter the password \u2018MEADOW\u2019 to encode the document further. You can go as "
    L"far as you like, but twice should be fine.\r\n"
    L"For decoding use reverse procedure:\r\n"
    L"Run Velloran-Alder, enter the password \u2018MEADOW\u2019 and decode the document.\r\n"
    L"Then run Velloran-Rowan, enter a password \u2018CLOUD\u2019 and decode finally the document. \r\n"
    L"\r\n"
    L"Velloran always makes a copy of the original document.\r\n"
    L"You should save original of the document on a safe place outside your PC (for example on a memory stick or "
    L"CD) and keep an encoded copy in your PC for quick use when you need it.\r\n"
    L"In the case you lost your password or mix-up document with wrong Velloran version you can restore it from "
    L"your back-up.\r\n";

inline constexpr std::wstring_view AboutTitle = L"About Velloran";
inline constexpr std::wstring_view AboutText =
    L"                 Velloran-Alder\r\n"
    L"                      (170414)\r\n"
    L"\r\n"
    L"              www.velloran.example\r\n"
    L"\r\n"
    L"              info@velloran.example\r\n"
    L" \r\n"
    L"  (C) 2026 the Velloran-Alder developers\r\n";
