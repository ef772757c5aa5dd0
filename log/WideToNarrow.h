#pragma once

#include <string>

// Converts zero-terminated wide text into the system's ANSI code page. A null
// text gives an empty output. Returns false when the text has no such form;
// the caller decides what to do then.
bool WideToNarrow(const wchar_t* text, std::string& out);
