#pragma once
// The font and the narrow text that the text element and the text tool hand
// to the system's narrow-character text renderer. Windows only.
#include <windows.h>

#include <cstdint>
#include <string>

// The description of a text font: `size` is the character height in pixels
// (lfHeight is -size), style bits 1 bold, 2 italic, 4 underline. The face is
// cut to 31 characters. Windows 2000 and earlier (osVersionLevel 0 or 1, see
// GetOsVersionLevel) smooth with antialiasing, later ones with ClearType.
LOGFONTA TextLogFont(const char* faceName, int32_t size, uint32_t style, int osVersionLevel);

// TextLogFont for the running system, made into a font the caller deletes;
// null when the system refuses it (then the DC's current font is used).
HFONT CreateTextFont(const char* faceName, int32_t size, uint32_t style);

// Conversions through the ANSI code page of the calling thread's locale.
// Characters that code page lacks become its default character.
std::string TextToAnsi(const std::wstring& text);
std::wstring TextFromAnsi(const std::string& text);
