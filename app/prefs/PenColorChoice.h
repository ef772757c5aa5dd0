#pragma once
// The colour drop-down of a toolbar colour button: the picker popup over the
// button, and a changed pen colour kept in the settings file at once.
#include <windows.h>

#include <cstddef>

class CAppSettings;

// Runs the picker over `button` (its window a child of `parent`) with the
// colour of pen slot `slot`. A colour other than the slot's is stored and the
// settings are saved; the same colour, or no choice, leaves both alone.
// Answers whether the slot changed. A slot outside the pen slots does
// nothing.
bool ChoosePenColor(HWND parent, HWND button, CAppSettings& settings, std::size_t slot);
