#pragma once
// Saving what a test drew, for a person to look at under <build>/test-output/.
#include <windows.h>

#include <string>

namespace tamo::test {

// Full path of `fileName` in `folder` (UTF-8, either slash); the folder is created.
std::wstring OutputPathIn(const char* folder, const std::wstring& fileName);

// Full path of `fileName` in this test executable's output folder, which the
// build names per module in TAMO_TEST_OUTPUT.
#ifdef TAMO_TEST_OUTPUT
inline std::wstring OutputPath(const std::wstring& fileName)
{
    return OutputPathIn(TAMO_TEST_OUTPUT, fileName);
}
#endif

// Copies the window's client area from the screen and saves it as PNG.
// Returns false when the copy or the encoder fails.
bool SaveWindowPng(HWND window, const std::wstring& path);

// Saves a DIB section or device-dependent bitmap as PNG. GDI leaves the alpha
// byte of 32-bit pixels at 0, so the saved picture is made opaque.
bool SaveBitmapPng(HBITMAP bitmap, const std::wstring& path);

}  // namespace tamo::test
