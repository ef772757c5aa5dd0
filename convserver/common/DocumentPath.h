#pragma once
// Which document paths the server opens for a caller. A caller names the
// file, and the server (as a service, under another account than the
// caller's) opens it, so only a plain local path is taken: a drive letter,
// a colon and a separator, then names. Device paths ("\\.\", "\\?\",
// "\??\"), network paths ("\\server\share"), relative paths, and paths with
// a reserved device name (CON, NUL, COM1, ...) in any part are refused.
// Whether the drive itself is a network drive is checked by the caller of
// this rule, on the machine.
#include <string>

namespace tamo::convserver {

// The longest path accepted, in UTF-16 code units.
inline constexpr size_t kMaxDocumentPathChars = 32767;

bool IsPlainLocalPath(const std::wstring& path);

}  // namespace tamo::convserver
