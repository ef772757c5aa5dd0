#pragma once
// Whether a path from a mailslot message names a spool file of the hook: its
// canonical form is a regular file (no link, no folder) named "TXP*.tmp"
// directly in one of the expected spool folders.
#include <string>
#include <vector>

namespace tamo::convserver {

// The canonical form of the path, or empty when it is not such a file.
std::wstring CheckedSpoolFile(const std::wstring& path, const std::vector<std::wstring>& spoolFolders);

// The folders the hook writes to: this process's temporary folder and the
// system's (the spooler's account uses the latter).
std::vector<std::wstring> DefaultSpoolFolders();

}  // namespace tamo::convserver
