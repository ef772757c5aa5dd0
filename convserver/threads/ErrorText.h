#pragma once
// Failure texts of the server: the text stored for a failed automation call,
// and exception messages, which are in the ANSI code page.
#include <windows.h>

#include <string>

namespace tamo::convserver {

// The system's message for the code without its line break, or a fallback
// naming the code.
std::wstring ComErrorText(HRESULT code);
std::wstring AnsiText(const char* text);

}  // namespace tamo::convserver
