// The three things the platform-free code may ask of the dialog. The Windows layer does them with
// SetWindowTextW, EnableWindow and MessageBoxW (style 0); the tests with a recorder.
#pragma once

using Ctl = void*;  // a control or the main dialog, opaque here; nullptr: none

void ShellText(Ctl control, const wchar_t* text);            // shows a copy of text
void ShellEnable(Ctl control, bool on);
void ShellBox(Ctl owner, const wchar_t* text, const wchar_t* caption);  // OK only; returns when dismissed
