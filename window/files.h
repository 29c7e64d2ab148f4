// The Open and Save as commands, given the controls of the main dialog they work on.
#pragma once
#include <windows.h>

void Open(HWND hInput, HWND hSave, HWND hOutput);
void SaveAs(HWND hOutput);
