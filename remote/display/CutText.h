#pragma once
// The server's cut text as the Windows clipboard wants it: CR LF line ends.
// The server sends LF; a CR LF it sends already stays as it is.

#include <cstddef>
#include <string>

namespace morvu {

// Text longer than kMaxCutTextBytes is cut to that length first; a negative
// length gives an empty text.
std::string CutTextForClipboard(const char* text, int length);

}  // namespace morvu
