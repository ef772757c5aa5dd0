#pragma once
// Picture files that tests hand to the program as outside input.
#include <windows.h>

#include <string>

namespace tamo::test {

// The bytes of a 24-bit bottom-up .bmp file of one colour, rows padded to 4 bytes.
std::string SolidBmpBytes(int width, int height, COLORREF colour);

// A PNG file of two colours side by side (blue left, amber right), through
// GDI+'s encoder. False when it could not be written.
bool WriteTwoColourPng(const std::wstring& path, int width, int height);

}  // namespace tamo::test
